// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QtGlobal>
#include <initializer_list>

enum TmxStyleType
{
    stSelected,
    stToday,
    stDay,
    stWeekEnd,
    stIndirect,
    stBadLuck,
    stLuckyDay
};

// Which part of the calendar a cursor is asked for: the header, the footer,
// the corner cell, a day-name cell, a week-number cell, a day cell.
enum TmxItemType
{
    itHeader,
    itFooter,
    itCW,
    itWeek,
    itDay,
    itCalendar
};

enum TmxFirstDayOfWeek
{
    fdSunday,
    fdMonday
};

enum TmxHeaderFormat
{
    hfMMMMYYYY,
    hfYYYYMMMM,
    hfMMYYYY,
    hfYYYYMM
};

enum TmxBevel
{
    bvNone,
    bvLowered,
    bvRaised
};

enum TmxBorderStyle
{
    bsNone,
    bsSingle
};

// Option n is bit n of the stored set.
enum TmxCalendarOption
{
    coClearButtonVisible,
    coFlatButtons,
    csFlatDays,
    coFlatHeaders,
    coMonthButtonVisible,
    csSelectionEnabled,
    csSetTodayOnStartup,
    coShowDateLabel,
    coShowFooter,
    coShowNextMonth,
    coShowPreviousMonth,
    coShowHeader,
    coShowWeekDays,
    coShowWeeks,
    coTransparentButtons,
    coTodayButtonVisible,
    csUseWeekEndColor,
    csUseWeekEndFont,
    coYearButtonVisible,
};

// A set of TmxCalendarOption values held as a 32-bit mask and passed by value; with and without
// return a new set and leave the original as it is.
class TmxCalendarOptions
{
public:
    constexpr TmxCalendarOptions() = default;
    constexpr TmxCalendarOptions(std::initializer_list<TmxCalendarOption> options)
    {
        // Each option sets its own bit, so listing an option twice gives the same set as listing
        // it once.
        for (TmxCalendarOption o : options)
            m_mask |= bit(o);
    }
    static constexpr TmxCalendarOptions fromMask(quint32 mask)
    {
        TmxCalendarOptions o;
        // Only the low 19 bits survive, one for each of the 19 options, so a mask with higher bits
        // set reads back without them.
        o.m_mask = mask & 0x7FFFF;
        return o;
    }

    constexpr quint32 mask() const { return m_mask; }
    constexpr bool contains(TmxCalendarOption o) const { return (m_mask & bit(o)) != 0; }
    constexpr TmxCalendarOptions with(TmxCalendarOption o) const
    {
        // with and without both pass through fromMask, so the result keeps the same 19-bit limit
        // as a mask read in.
        return fromMask(m_mask | bit(o));
    }
    constexpr TmxCalendarOptions without(TmxCalendarOption o) const
    {
        return fromMask(m_mask & ~bit(o));
    }
    // Two sets are equal exactly when their masks are equal.
    constexpr bool operator==(const TmxCalendarOptions&) const = default;

private:
    static constexpr quint32 bit(TmxCalendarOption o) { return quint32(1) << int(o); }
    quint32 m_mask = 0;
};

// Built through fromMask, so the same masking applies as to any other mask.
inline constexpr TmxCalendarOptions mxDefaultCalendarOptions =
    TmxCalendarOptions::fromMask(0x7FF92);
