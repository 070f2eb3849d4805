// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "calendar/mxmessages.h"

#include <QLocale>

namespace {

constexpr qsizetype maxTextLength = 255;

// Stores the text cut to its length limit; true when it changed the stored one.
bool storeText(QString& stored, const QString& value)
{
    // The cut comes before the comparison, so a text differing only after the 255th character
    // leaves the stored one and raises nothing.
    const QString cut = value.left(maxTextLength);
    if (cut == stored)
        return false;
    stored = cut;
    return true;
}

} // namespace

// The order follows the Index enum, which text and setText use as the array index.
TmxHints::TmxHints()
    : m_texts{QStringLiteral("Go to next month"),    QStringLiteral("Go to previous month"),
              QStringLiteral("Go to next year"),     QStringLiteral("Go to previous year"),
              QStringLiteral("Set date to today"),   QStringLiteral("This date is today"),
              QStringLiteral("Clear date selection")}
{
}

void TmxHints::setText(Index index, const QString& value)
{
    if (storeText(m_texts[index], value))
        changed();
}

void TmxHints::assign(const TmxHints& source)
{
    // Copies every text without calling changed and keeps this object's handler.
    if (&source != this)
        m_texts = source.m_texts;
}

void TmxHints::changed()
{
    if (m_onChange)
        m_onChange();
}

TmxMessages::TmxMessages()
{
    const QLocale locale = QLocale::system();
    m_texts[0] = QStringLiteral("CW");
    for (int day = 1; day <= 7; ++day) {
        // Slot 1 is Sunday, Qt's day 7; slots 2 to 7 take Qt's days 1 to 6, Monday to Saturday.
        const int qtDay = day == 1 ? 7 : day - 1; // Qt counts from Monday
        m_texts[day] = locale.standaloneDayName(qtDay, QLocale::ShortFormat).left(maxTextLength);
    }
    for (int month = 1; month <= 12; ++month)
        m_months[month] =
            locale.standaloneMonthName(month, QLocale::LongFormat).left(maxTextLength);
}

QString TmxMessages::dayName(int day) const
{
    return day >= 1 && day <= 7 ? m_texts[day] : QString();
}

void TmxMessages::setDayName(int day, const QString& value)
{
    // Days outside 1..7 are ignored, so slot 0, the week caption, is written only through setWeek.
    if (day >= 1 && day <= 7)
        setText(day, value);
}

QString TmxMessages::monthName(int month) const
{
    return month >= 1 && month <= 12 ? m_months[month] : QString();
}

void TmxMessages::setMonthName(int month, const QString& value)
{
    if (month >= 1 && month <= 12 && storeText(m_months[month], value))
        changed();
}

void TmxMessages::setText(int index, const QString& value)
{
    if (storeText(m_texts[index], value))
        changed();
}

void TmxMessages::assign(const TmxMessages& source)
{
    if (&source == this)
        return;
    // The hints are copied as well; none of these copies notifies.
    m_texts = source.m_texts;
    m_months = source.m_months;
    m_hints.assign(source.m_hints);
}

void TmxMessages::setOnChange(ChangeHandler handler)
{
    // Copied here before the move into the hints; in the other order this object's handler would
    // be left empty.
    m_onChange = handler;
    m_hints.setOnChange(std::move(handler));
}

void TmxMessages::changed()
{
    if (m_onChange)
        m_onChange();
}
