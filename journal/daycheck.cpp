// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/daycheck.h"

QString checkJournalDay(const QDate& day, const QDateTime& birth, const QDate& today)
{
    if (day.isValid() && day > today)
        return QStringLiteral("Дата не может быть больше текущего дня!");
    // The birth day itself is refused whatever the time of birth: the day is
    // taken at midnight and a birth at that very moment counts as not earlier.
    // Compared on the calendar: that midnight may be one the zone skipped.
    const bool birthNotEarlier = !day.isValid() || (birth.isValid() && birth.date() >= day);
    if (birthNotEarlier)
        return QStringLiteral("Дата не может быть меньше даты рождения!");
    return {};
}
