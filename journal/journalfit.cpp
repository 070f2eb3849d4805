// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalfit.h"

#include "base/daytext.h"

#include <cmath>
#include <numbers>

double JournalFit::luckAt(double t) const
{
    if (!fitted())
        return 0;
    // The phase reduced first, so late days keep full precision.
    const double cycles = t / verdict.period;
    return std::sin(2 * std::numbers::pi * (cycles - std::floor(cycles)));
}

JournalFit fitJournal(const QList<JournalRecord>& days, const QDate& birth, Theory::PeriodRange range)
{
    JournalFit fit;
    fit.birth = birth;
    fit.samples.reserve(days.size());
    for (auto day = days.crbegin(); day != days.crend(); ++day) {
        const QDate date = DayText::parse(day->date);
        bool ok = false;
        const int level = day->level.toInt(&ok);
        if (!date.isValid() || !ok || date < birth)
            continue;
        fit.samples.push_back({int(birth.daysTo(date)), level});
    }
    if (!fit.samples.empty())
        fit.verdict = Theory::judge(fit.samples, range);
    return fit;
}
