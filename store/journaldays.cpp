// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/journaldays.h"

#include "base/daytext.h"

// Year 0 or earlier also counts as odd. Every odd text is appended, even one already listed, so
// the first gets key -1 at index 0, the second -2 at index 1, and so on.
std::int32_t JournalDays::keyOf(const QString& date)
{
    const QDate day = DayText::parse(date);
    if (day.isValid() && day.year() > 0)
        return std::int32_t(day.toJulianDay());
    oddDates << date;
    return -std::int32_t(oddDates.size());
}

QString JournalDays::dateText(std::int32_t key) const
{
    if (key >= 0)
        return DayText::format(QDate::fromJulianDay(key));
    // This undoes keyOf: key -1 reads index 0. An unknown negative key gives a null text.
    return oddDates.value(-qsizetype(key) - 1);
}
