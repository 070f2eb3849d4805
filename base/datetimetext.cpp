// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/datetimetext.h"

#include "base/apperror.h"

#include <QList>
#include <QRegularExpression>

namespace DateTimeText {

namespace {

const QString IsoDate = QStringLiteral("yyyy-MM-dd");
const QString IsoDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// One way of reading the locale's date (and time): the written form first,
// then the lenient one, then the lenient one with a two-digit year.
struct Form
{
    QString date;
    QString time;
    bool twoDigitYear;
};

QList<Form> forms(const QLocale& locale)
{
    const QString date = shortDateFormat(locale);
    const QString time = longTimeFormat(locale);
    QList<Form> result{{date, time, false}, {lenient(date), lenient(time), false}};
    static const QRegularExpression fourDigitYear(QStringLiteral("(?<!y)yyyy(?!y)"));
    QString shortYear = date;
    shortYear.replace(fourDigitYear, QStringLiteral("yy"));
    if (shortYear != date)
        result.append({lenient(shortYear), lenient(time), true});
    return result;
}

// Qt reads a two-digit year into the 1900s; the program means the latest
// such year that has already come.
QDate widened(const QDate& date, bool twoDigitYear)
{
    if (!twoDigitYear || !date.isValid())
        return date;
    return QDate(widenTwoDigitYear(date.year() % 100), date.month(), date.day());
}

QDateTime withoutMilliseconds(const QDateTime& value)
{
    const QTime t = value.time();
    return calendarDateTime(value.date(), QTime(t.hour(), t.minute(), t.second()));
}

// The locale's reader builds a local time, which is invalid inside a
// daylight-saving gap; read with an explicit UTC mark instead, so the fields
// come back as written whatever the zone.
QDateTime readDateTimeFields(const QString& text, const QString& format, const QLocale& locale)
{
    return locale.toDateTime(text + QStringLiteral(" UTC"), format + QStringLiteral(" t"));
}

QDate readLocalDate(const QString& text, const QLocale& locale)
{
    for (const Form& form : forms(locale)) {
        const QDate date = locale.toDate(text, form.date);
        if (date.isValid())
            return widened(date, form.twoDigitYear);
    }
    return {};
}

// Whether the format has an AM/PM field (an unquoted 'a' or 'A').
bool hasDayPeriod(const QString& format)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            return true;
    }
    return false;
}

// Qt 6.4's reader, having matched the shorter of a locale's AM/PM texts,
// copies from it as many characters as it took from the text (up to the longer
// one's length): a read past its end. A locale whose two texts differ in
// length has its date-time form read by nothing, so its values that carry a
// time are written in the fallback form.
bool dayPeriodReadable(const QLocale& locale)
{
    const QString am = locale.amText();
    const QString pm = locale.pmText();
    return am.size() == pm.size() && am.toUpper().size() == pm.toUpper().size() &&
           am.toLower().size() == pm.toLower().size() && am.toUpper().size() == am.size() &&
           am.toLower().size() == am.size();
}

QDateTime readLocalDateTime(const QString& text, const QLocale& locale)
{
    if (const QDate date = readLocalDate(text, locale); date.isValid())
        return calendarDateTime(date);
    if (hasDayPeriod(longTimeFormat(locale)) && !dayPeriodReadable(locale))
        return {};
    for (const Form& form : forms(locale)) {
        const QDateTime value =
            readDateTimeFields(text, form.date + QLatin1Char(' ') + form.time, locale);
        if (value.isValid())
            return calendarDateTime(widened(value.date(), form.twoDigitYear), value.time());
    }
    return {};
}

QString localDateTime(const QDateTime& value, const QLocale& locale)
{
    QString text = locale.toString(value.date(), shortDateFormat(locale));
    if (value.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(value.time(), longTimeFormat(locale));
    return text;
}

} // namespace

QDateTime calendarDateTime(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime calendarDateTime(const QDateTime& value)
{
    return value.isValid() ? calendarDateTime(value.date(), value.time()) : QDateTime();
}

QString shortDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
    return format;
}

QString longTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Qt's long format carries the zone ("t"); the stored text never did.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QString lenient(QString format)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // Only exact two-letter fields: "MMM" (a month name) stays as it is.
        const bool twoDigitField = !quoted && run == 2 && QStringLiteral("dMHhms").contains(c);
        result += QString(twoDigitField ? 1 : run, c);
        i += run;
    }
    return result;
}

int widenTwoDigitYear(int twoDigits, const QDate& today)
{
    const int year = today.year();
    const int sameCentury = year - year % 100 + twoDigits;
    return sameCentury > year ? sameCentury - 100 : sameCentury;
}

QString formatDate(const QDate& date, const QLocale& locale)
{
    const QString text = locale.toString(date, shortDateFormat(locale));
    if (readLocalDate(text, locale) == date)
        return text;
    return QLocale::c().toString(date, IsoDate);
}

QString formatDateTime(const QDateTime& value, const QLocale& locale)
{
    const QDateTime exact = withoutMilliseconds(value);
    const QString text = localDateTime(exact, locale);
    if (readLocalDateTime(text, locale) == exact)
        return text;
    const QLocale c = QLocale::c();
    return exact.time() == QTime(0, 0) ? c.toString(exact.date(), IsoDate)
                                       : c.toString(exact, IsoDateTime);
}

QDate parseDate(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (const QDate date = readLocalDate(trimmed, locale); date.isValid())
        return date;
    // The fallback form only where the formatter would have written it.
    const QDate iso = QLocale::c().toDate(trimmed, IsoDate);
    return iso.isValid() && formatDate(iso, locale) == trimmed ? iso : QDate();
}

QDateTime parseDateTime(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (const QDateTime value = readLocalDateTime(trimmed, locale); value.isValid())
        return value;
    const QLocale c = QLocale::c();
    QDateTime iso = calendarDateTime(c.toDate(trimmed, IsoDate));
    if (!iso.isValid())
        iso = calendarDateTime(readDateTimeFields(trimmed, IsoDateTime, c));
    return iso.isValid() && formatDateTime(iso, locale) == trimmed ? iso : QDateTime();
}

QDateTime toDateTime(const QString& text, const QLocale& locale)
{
    const QDateTime value = parseDateTime(text, locale);
    if (!value.isValid())
        throw AppError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

} // namespace DateTimeText
