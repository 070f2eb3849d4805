// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The regional date and time text forms the program stores and shows. They
// follow the default locale (the system's unless a test sets another).
namespace DateTimeText {

// A date and a time of day as a calendar shows them, tied to no time zone:
// a local midnight that the zone skipped when summer time began is still a
// valid value, and two such values compare by the calendar. Every date-time
// read from text here is one of these.
QDateTime calendarDateTime(const QDate& date, const QTime& time = QTime(0, 0));
// The same date and time of day; invalid stays invalid.
QDateTime calendarDateTime(const QDateTime& value);

// The short date format with a two-digit year widened to four digits, so a
// 1980 birthday cannot come back as 2080.
QString shortDateFormat(const QLocale& locale = QLocale());
// The time with seconds and without a time zone.
QString longTimeFormat(const QLocale& locale = QLocale());

// The format that also reads one digit wherever the given one writes two
// (day, month, hour, minute, second): "9:05:00" for "HH:mm:ss".
QString lenient(QString format);
// A two-digit year as the latest year ending in those digits that is not
// after the given day's year: 80 is 1980, 12 is 2012.
int widenTwoDigitYear(int twoDigits, const QDate& today = QDate::currentDate());

QString formatDate(const QDate& date, const QLocale& locale = QLocale());
// The store's date-time form: the short date, then, unless the time is exactly
// midnight, a blank and the time with seconds (milliseconds are not kept).
// Where a locale's own form does not read back (its digits or day-period
// words defeat the reader), both write "yyyy-MM-dd[ HH:mm:ss]" instead.
QString formatDateTime(const QDateTime& value, const QLocale& locale = QLocale());

// Read back what the formatters wrote under the same locale, and what a
// person or an older copy of the program plainly meant in the locale's form:
// one- or two-digit fields, a two-digit year. Invalid when the text is none.
QDate parseDate(const QString& text, const QLocale& locale = QLocale());
QDateTime parseDateTime(const QString& text, const QLocale& locale = QLocale());
// As parseDateTime, failing with "'<text>' is not a valid date and time".
QDateTime toDateTime(const QString& text, const QLocale& locale = QLocale());

} // namespace DateTimeText
