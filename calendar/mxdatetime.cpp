// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "calendar/mxdatetime.h"

#include <cmath>

namespace mx {
namespace {

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at the end of the year, and the y - 399 shift
    // makes the division round negative years down; daysFromCivil(1970, 1, 1) gives 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

void civilFromDays(long long z, int& year, int& month, int& day)
{
    // Inverts daysFromCivil through the same March-based 400-year eras, then turns the month and
    // year back to a January start.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2));
}

constexpr long long serialOffset = 25569; // 1 January 1970 as a serial day

} // namespace

bool isLeapYear(int year)
{
    // 1900 is not a leap year, 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int year, int month)
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

int dateSerial(int year, int month, int day)
{
    // No range check is made: 1 January 1970 gives 0 + 25569 = 25569.
    return int(daysFromCivil(year, unsigned(month), unsigned(day)) + serialOffset);
}

DateTime encodeDate(const QDate& date)
{
    return dateSerial(date.year(), date.month(), date.day());
}

DateTime encodeDateTime(const QDate& date, const QTime& time)
{
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    // Day -1 at 06:00 gives -1.25, which wholeDays and decodeTime read back as day -1 and six
    // hours.
    const double days = encodeDate(date);
    // Before the epoch the fraction still counts forward into the day.
    return days < 0 ? days - fraction : days + fraction;
}

int wholeDays(DateTime value)
{
    // Truncation, not floor, matches encodeDateTime's sign rule: -1.25 gives -1.
    return int(std::trunc(value));
}

void decodeDate(DateTime value, int& year, int& month, int& day)
{
    civilFromDays(wholeDays(value) - serialOffset, year, month, day);
}

QDate dateOf(DateTime value)
{
    int y, m, d;
    decodeDate(value, y, m, d);
    return QDate(y, m, d);
}

void decodeTime(DateTime value, int& hour, int& minute, int& second, int& msec)
{
    // fabs undoes the negative fraction of dates before the serial epoch.
    long long ms = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
    // Rounding a fraction just below 1 can give a whole day; the clamp keeps the hour at 23
    // instead of 24.
    if (ms >= 86400000)
        ms = 86399999;
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

int dayOfWeek(int year, int month, int day)
{
    return dayOfWeek(encodeDate(year, month, day));
}

int dayOfWeek(DateTime value)
{
    // Serial day 0 was a Saturday.
    const long long days = wholeDays(value);
    // The + 7 lifts C++'s negative remainder: day 25569 gives (5 + 13) % 7 + 1 = 5, Thursday, and
    // day -1 gives (-1 + 13) % 7 + 1 = 6, Friday.
    return int(((days % 7) + 7 + 6) % 7) + 1;
}

namespace {
QDate& pinnedDate()
{
    // A default QDate is null, so the system clock is used until setCurrentDate stores a valid
    // date.
    static QDate date;
    return date;
}
} // namespace

QDate currentDate()
{
    const QDate pinned = pinnedDate();
    return pinned.isValid() ? pinned : QDate::currentDate();
}

void setCurrentDate(const QDate& date)
{
    pinnedDate() = date;
}

DateTime today()
{
    return encodeDate(currentDate());
}

} // namespace mx
