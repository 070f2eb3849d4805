// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QDate>
#include <QList>
#include <algorithm>
#include <cmath>
#include <numbers>

// A journal as a user whose luck truly follows a 28-day cycle, anchored at
// the birth date, would keep it: lucky days where the cycle is up, unlucky
// ones where it is down, none close to where it turns.
namespace TrueCycle {

inline constexpr int Period = 28;

// The cycle's value on a day, -1 to 1.
inline double luck(const QDate& birth, const QDate& day)
{
    return std::sin(2 * std::numbers::pi * double(birth.daysTo(day)) / Period);
}

struct Day
{
    QDate day;
    int level; // 0, 25, 75 or 100
};

// Days back from the newest, five apart so they cover every phase, skipping
// those where the cycle is within 45 degrees of a turn: there a period found
// from a few hundred days may already fall on the other side. Every eighth is
// only fairly lucky or unlucky (25 or 75), which the theory does not count as
// unusual; the rest are extremes.
inline QList<Day> journal(const QDate& birth, const QDate& newest, int count)
{
    QList<Day> days;
    for (QDate day = newest; days.size() < count; day = day.addDays(-5)) {
        const double value = luck(birth, day);
        if (std::abs(value) < 0.71)
            continue;
        const bool fair = days.size() % 8 == 7;
        days.append({day, value > 0 ? (fair ? 75 : 100) : (fair ? 25 : 0)});
    }
    return days;
}

// The indexes of the count extreme days closest to a peak or trough of the
// cycle: turned into their opposites, they contradict any period the rest of
// the journal allows.
inline QList<int> clearestExtremes(const QDate& birth, const QList<Day>& days, int count)
{
    QList<int> indexes;
    for (int i = 0; i < days.size(); ++i)
        if (days[i].level % 100 == 0)
            indexes.append(i);
    std::stable_sort(indexes.begin(), indexes.end(), [&](int l, int r) {
        return std::abs(luck(birth, days[l].day)) > std::abs(luck(birth, days[r].day));
    });
    return indexes.mid(0, count);
}

} // namespace TrueCycle
