// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalfit.h"

#include "base/daytext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Records with an unreadable date or level are dropped. The stable sort orders by day while
// keeping the list's order among equal days.
std::vector<JournalPoint> journalPoints(const QList<JournalRecord>& days)
{
    std::vector<JournalPoint> points;
    points.reserve(size_t(days.size()));
    for (const JournalRecord& day : days) {
        const QDate date = DayText::parse(day.date);
        bool ok = false;
        const int level = day.level.toInt(&ok);
        if (date.isValid() && ok)
            points.push_back({date.toJulianDay(), level, day.marked});
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const JournalPoint& l, const JournalPoint& r) { return l.day < r.day; });
    return points;
}

std::vector<JournalPoint> journalPoints(const JournalDays& journal)
{
    // The journal is kept newest first; odd dates (negative keys) are no days.
    std::vector<JournalPoint> points;
    points.reserve(journal.days.size());
    for (auto day = journal.days.crbegin(); day != journal.days.crend(); ++day)
        if (day->key >= 0 && day->hasLevel())
            points.push_back({day->key, day->level, day->mark != JournalDay::Clear});
    std::stable_sort(points.begin(), points.end(),
                     [](const JournalPoint& l, const JournalPoint& r) { return l.day < r.day; });
    return points;
}

double JournalFit::luckAt(double t) const
{
    if (!fitted())
        return 0;
    // The phase reduced first, so late days keep full precision.
    const double cycles = t / verdict.period;
    // Keeping only the fraction of cycles holds the sine's argument within one turn. With period
    // 23, t = 46 gives cycles 2, fraction 0 and sine 0.
    return std::sin(2 * std::numbers::pi * (cycles - std::floor(cycles)));
}

double JournalFit::phaseOf(double t) const
{
    if (!fitted())
        return 0;
    // Negative t also lands in range: t = -1 with period 23 gives -1 + 23 = 22. The clamp guards
    // against rounding pushing the result past the ends.
    const double phase = t - std::floor(t / verdict.period) * verdict.period;
    return std::clamp(phase, 0.0, verdict.period);
}

JournalFit journalSamples(const std::vector<JournalPoint>& points, const QDate& birth)
{
    JournalFit fit;
    fit.birth = birth;
    if (!birth.isValid())
        return fit;
    const qint64 first = birth.toJulianDay();
    fit.samples.reserve(points.size());
    // Points are walked from the end, so samples come out newest first. Each sample's time is
    // whole days since birth; days before birth are skipped.
    for (auto day = points.crbegin(); day != points.crend(); ++day) {
        if (day->day < first)
            continue;
        fit.samples.push_back({int(day->day - first), day->level});
        fit.unusual += Theory::isUnusual(day->level) ? 1 : 0;
    }
    return fit;
}

Theory::Verdict judgeSamples(const JournalFit& fit, Theory::PeriodRange range)
{
    // A fit that cannot be judged gets a default verdict.
    if (!fit.canFit())
        return {};
    return Theory::judge(fit.samples, range);
}

JournalFit fitJournal(const QList<JournalRecord>& days, const QDate& birth,
                      Theory::PeriodRange range)
{
    JournalFit fit = journalSamples(journalPoints(days), birth);
    fit.verdict = judgeSamples(fit, range);
    return fit;
}
