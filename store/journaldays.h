// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// One journal row as the program keeps it in memory: 12 bytes instead of a
// list of texts. The date is a Julian day number; a stored date text that is
// no "YYYY-MM-DD" day keeps its text in the journal's list of odd dates and
// a negative key into it, so that any file still reads and shows as it is.
struct JournalDay
{
    static constexpr std::int32_t NoLevel = INT32_MIN;
    enum Mark : std::uint8_t
    {
        Clear,  // 0 or NULL
        Marked, // exactly 1: what the check box shows and "Удалить" removes
        Other   // any other value: unmarked on screen, but a toggle clears it
    };

    std::int32_t key = 0;
    std::int32_t level = NoLevel;
    Mark mark = Clear;

    bool hasLevel() const { return level != NoLevel; }
    // More than 25 away from 50, as the count of the server buttons wants it.
    bool isUnusual() const { return hasLevel() && (level < 25 || level > 75); }
};

// The whole journal, newest first, as "SELECT * FROM stat ORDER BY date DESC;" gives it.
struct JournalDays
{
    std::vector<JournalDay> days;
    QStringList oddDates;

    // The key of a date text; a text that is no day gets an odd-date key.
    std::int32_t keyOf(const QString& date);
    QString dateText(std::int32_t key) const;
};
