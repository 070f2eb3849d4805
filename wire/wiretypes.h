// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Plain values that travel in both directions between the client and the
// exchange server.
namespace Wire {

// The script paths of the exchange server and the product page.
inline constexpr char kAccountPath[] = "/scripts/resultreg.php";
inline constexpr char kCheckPath[] = "/scripts/main.php";
inline constexpr char kMarkPath[] = "/scripts/uncompatible.php";
inline constexpr char kForecastPath[] = "/scripts/forecast.php";
inline constexpr char kProductPagePath[] = "/products/Selvane.htm";

// One day with its luck level (journal, forecast).
struct DayLevel
{
    QDate day;
    int level = 0;
    friend bool operator==(const DayLevel&, const DayLevel&) = default;
};

// A journal day that contradicts the theory, as the marking answer names it.
struct MarkedDay
{
    QDate day;
    int theory = 0;
    int journal = 0;
    friend bool operator==(const MarkedDay&, const MarkedDay&) = default;
};

// Decimal digits only, one to maxDigits of them (at most 18, so it always fits).
std::optional<quint64> digitsValue(QStringView text, int maxDigits);
// A level or percentage: one to three decimal digits, 0 to 100, nothing else.
std::optional<int> levelValue(QStringView text);

// "YYYY-MM-DD HH:NN:SS" on a 24-hour clock, or the date alone meaning
// midnight; an invalid date-time for anything else. The value is calendar
// data in no time zone (DateTimeText::calendarDateTime), so a midnight that
// the local zone skipped reads like any other.
QDateTime dateTimeValue(QStringView text);

// The text without leading and trailing blanks and control characters (every
// character up to U+0020), so a carriage return before a line feed is dropped too.
QStringView trimControls(QStringView text);

} // namespace Wire
