// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "calendar/mxdateformat.h"

namespace {

// Writes one date-time as text: the constructor splits the value into its parts once, and run
// walks the pattern, appending to m_out, which it returns. One instance serves one call.
class Formatter
{
public:
    Formatter(mx::DateTime value, const TmxFormatSettings& settings) : m_settings(settings)
    {
        mx::decodeDate(value, m_year, m_month, m_day);
        // Checked before any output, so an out-of-range date throws without partial text, and the
        // time is decoded only for accepted dates.
        if (m_year < mx::FirstYear || m_year > mx::LastYear)
            throw TmxDateFormatError(QStringLiteral("Invalid date for formatting"));
        mx::decodeTime(value, m_hour, m_minute, m_second, m_msec);
        m_dayOfWeek = mx::dayOfWeek(value);
    }

    QString run(const QString& format)
    {
        append(format, 0);
        return m_out;
    }

private:
    static QChar upper(QChar c) { return c.isLower() ? c.toUpper() : c; }

    void number(int value, int digits)
    {
        // Pads with zeros on the left but never cuts: number(2012, 2) writes 2012 and number(7, 3)
        // writes 007.
        m_out += QString::number(value).rightJustified(digits, u'0');
    }

    static QString nameAt(const QStringList& names, int index)
    {
        // A negative index or a short list gives empty text; a default-constructed
        // TmxFormatSettings has empty name lists, so its names come out empty unless they are
        // filled in or come from fromLocale.
        return index >= 0 && index < names.size() ? names.at(index) : QString();
    }

    // The pattern may nest its date and time formats (c, ddddd, t); two levels suffice.
    void append(const QString& f, int level)
    {
        // Nested patterns run at level 1, so a c, t or ddddd inside them opens level 2 and adds
        // nothing.
        if (level >= 2)
            return;
        QChar lastToken = u' ';
        qsizetype i = 0;
        while (i < f.size()) {
            const QChar starter = f.at(i);
            QChar token = upper(starter);
            ++i;
            if (token >= u'A' && token <= u'Z') {
                // Only letters update lastToken, so "hh:mm" and "h mm" give minutes, while any
                // letter in between, even one with no meaning such as x, makes the m a month
                // again.
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            // Counts the run of the character as written, so "mm" counts 2 even after the token
            // became N; cases that ignore the length still call it to skip the run.
            auto count = [&] {
                int n = 1;
                while (i < f.size() && f.at(i) == starter) {
                    ++n;
                    ++i;
                }
                return n;
            };
            switch (token.unicode()) {
            case u'Y': {
                // "yy" gives the last two digits, so 2005 gives 05; three or more y give four
                // digits.
                if (count() <= 2)
                    number(m_year % 100, 2);
                else
                    number(m_year, 4);
                break;
            }
            case u'E':
                count();
                m_out += QString::number(m_year);
                break;
            case u'G':
                count();
                break;
            case u'M': {
                const int n = count();
                // "m" writes 4 for April and "mm" 04; the month is made zero-based for the
                // January-first name lists.
                if (n <= 2)
                    number(m_month, n);
                else if (n == 3)
                    m_out += nameAt(m_settings.shortMonthNames, m_month - 1);
                else
                    m_out += nameAt(m_settings.longMonthNames, m_month - 1);
                break;
            }
            case u'D': {
                const int n = count();
                // Day names index the Sunday-first lists with the day of the week, 1 for Sunday;
                // five d insert the short date pattern and six or more the long one.
                if (n <= 2)
                    number(m_day, n);
                else if (n == 3)
                    m_out += nameAt(m_settings.shortDayNames, m_dayOfWeek - 1);
                else if (n == 4)
                    m_out += nameAt(m_settings.longDayNames, m_dayOfWeek - 1);
                else if (n == 5)
                    append(m_settings.shortDateFormat, level + 1);
                else
                    append(m_settings.longDateFormat, level + 1);
                break;
            }
            case u'H': {
                const int n = std::min(count(), 2);
                int hour = m_hour;
                // Only the part after this hour is searched, so the marker must follow it: 0
                // becomes 12, 13 to 23 lose 12 and 12 stays, so 15:05 with "h:nn am/pm" gives 3:05
                // pm.
                if (usesTwelveHours(f, i)) {
                    if (hour == 0)
                        hour = 12;
                    else if (hour > 12)
                        hour -= 12;
                }
                number(hour, n);
                break;
            }
            case u'N':
                number(m_minute, std::min(count(), 2));
                break;
            case u'S':
                number(m_second, std::min(count(), 2));
                break;
            case u'Z':
                // "z" writes 7 milliseconds as 7 and "zzz" as 007; longer runs stay at three
                // digits.
                number(m_msec, std::min(count(), 3));
                break;
            case u'T':
                append(count() == 1 ? m_settings.shortTimeFormat : m_settings.longTimeFormat,
                       level + 1);
                break;
            case u'C':
                count();
                append(m_settings.shortDateFormat, level + 1);
                // Milliseconds alone do not count, so a value only milliseconds past midnight
                // prints as the bare short date.
                if (m_hour != 0 || m_minute != 0 || m_second != 0) {
                    m_out += u' ';
                    append(m_settings.longTimeFormat, level + 1);
                }
                break;
            case u'A':
                // appendAmPm reads the whole marker and moves i past it, so its letters are not
                // read again as tokens.
                appendAmPm(f, i);
                break;
            case u'/':
                // Both separators come from the settings, so a pattern's / and : print as the
                // regional characters.
                m_out += m_settings.dateSeparator;
                break;
            case u':':
                m_out += m_settings.timeSeparator;
                break;
            case u'\'':
            case u'"': {
                // The literal ends at the next quote of the same kind, so single quotes may sit
                // inside double quotes and the reverse.
                const qsizetype close = f.indexOf(starter, i);
                if (close < 0)
                    throw TmxDateFormatError(
                        QStringLiteral("Unterminated quote in date format \"%1\"").arg(f));
                m_out += f.mid(i, close - i);
                i = close + 1;
                break;
            }
            default:
                // Any other character, letters without meaning included, is copied one at a time.
                m_out += starter;
                break;
            }
        }
    }

    // An hour is written on the 12-hour clock when an am/pm marker follows it
    // before the next hour and outside quotes.
    static bool usesTwelveHours(const QString& f, qsizetype from)
    {
        // Either quote character flips the state, whichever one opened it.
        bool quoted = false;
        for (qsizetype p = from; p < f.size(); ++p) {
            const QChar c = f.at(p);
            if (c == u'\'' || c == u'"') {
                quoted = !quoted;
            } else if (!quoted && (c == u'h' || c == u'H')) {
                return false;
            } else if (!quoted && (c == u'a' || c == u'A')) {
                // The first unquoted a decides, so "aaaa" or any a not starting a marker means 24
                // hours.
                const QStringView rest = QStringView(f).mid(p);
                return rest.startsWith(u"am/pm", Qt::CaseInsensitive) ||
                       rest.startsWith(u"a/p", Qt::CaseInsensitive) ||
                       rest.startsWith(u"ampm", Qt::CaseInsensitive);
            }
        }
        return false;
    }

    // "i" points just after the starting 'a'.
    void appendAmPm(const QString& f, qsizetype& i)
    {
        const qsizetype start = i - 1;
        const QStringView rest = QStringView(f).mid(start);
        const bool pm = m_hour >= 12;
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
            // The text comes from the pattern itself, keeping its case: "AM/PM" at 15:00 gives PM,
            // "am/pm" gives pm.
            m_out += rest.mid(pm ? 3 : 0, 2);
            i = start + 5;
        } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
            // "a/p" gives a before noon and p from 12:00 on.
            m_out += rest.mid(pm ? 2 : 0, 1);
            i = start + 3;
        } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
            m_out += pm ? m_settings.timePMString : m_settings.timeAMString;
            i = start + 4;
        } else if (rest.startsWith(u"aaaa", Qt::CaseInsensitive)) {
            m_out += nameAt(m_settings.longDayNames, m_dayOfWeek - 1);
            i = start + 4;
        } else if (rest.startsWith(u"aaa", Qt::CaseInsensitive)) {
            m_out += nameAt(m_settings.shortDayNames, m_dayOfWeek - 1);
            i = start + 3;
        } else {
            // A lone a is copied as written; i already points past it.
            m_out += f.at(start);
        }
    }

    // Held by reference, so the settings must outlive the formatter; mxFormatDateTime uses it only
    // within one call.
    const TmxFormatSettings& m_settings;
    int m_year = 0, m_month = 0, m_day = 0;
    int m_hour = 0, m_minute = 0, m_second = 0, m_msec = 0;
    int m_dayOfWeek = 1;
    QString m_out;
};

QChar firstSeparator(const QString& pattern, QChar fallback)
{
    // Only the single quote quotes in Qt patterns; "dd.MM.yyyy" gives '.', while "yyyyMMdd" has no
    // separator and gives the fallback.
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

QString mxPatternFromQt(const QString& qtFormat)
{
    QString out;
    qsizetype i = 0;
    // Each step takes a whole run of one repeated character and translates it at once.
    while (i < qtFormat.size()) {
        const QChar c = qtFormat.at(i);
        qsizetype n = 1;
        while (i + n < qtFormat.size() && qtFormat.at(i + n) == c)
            ++n;
        if (c == u'\'') {
            if (n == 2) { // '' is a quote character in Qt patterns
                out += QStringLiteral("\"'\"");
                i += 2;
                continue;
            }
            // An unterminated quote takes the rest of the pattern as literal text, wrapped in
            // double quotes, the formatter's literal form.
            const qsizetype close = qtFormat.indexOf(u'\'', i + 1);
            const QString literal = qtFormat.mid(i + 1, close < 0 ? -1 : close - i - 1);
            out += u'"' + literal + u'"';
            i = close < 0 ? qtFormat.size() : close + 1;
            continue;
        }
        const QString run(n, c);
        switch (c.unicode()) {
        case u'M':
            // The formatter reads lower-case m as the month, so Qt's "MMM" becomes "mmm".
            out += run.toLower();
            break;
        case u'm':
            // Qt minutes become n, at most two, so they do not rely on the formatter's after-hour
            // rule for m.
            out += QString(std::min<qsizetype>(n, 2), u'n');
            break;
        case u'H':
            // Qt's 24-hour H becomes h, which the formatter keeps on 24 hours unless an am/pm
            // marker follows.
            out += run.toLower();
            break;
        case u'A':
        case u'a':
            // Qt writes "AP"/"ap" for the marker.
            if (i + n < qtFormat.size() &&
                (qtFormat.at(i + n) == u'P' || qtFormat.at(i + n) == u'p')) {
                out += QStringLiteral("ampm");
                ++i;
            } else {
                out += QStringLiteral("ampm");
            }
            break;
        case u't': // the time zone: the calendar has none
            break;
        case u'y':
            out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u'd':
        case u'h':
        case u's':
        case u'z':
            out += run;
            break;
        default:
            // Other letters are quoted so the formatter copies them instead of reading them as
            // tokens; characters such as . or - pass through.
            out += c.isLetter() ? u'"' + run + u'"' : run;
            break;
        }
        i += n;
    }
    // Dropping a time zone can leave a space at an end: "HH:mm:ss t" becomes "hh:nn:ss " and then
    // "hh:nn:ss".
    return out.trimmed();
}

TmxFormatSettings TmxFormatSettings::fromLocale(const QLocale& locale)
{
    TmxFormatSettings s;
    QString shortDate = mxPatternFromQt(locale.dateFormat(QLocale::ShortFormat));
    // Regional short dates with a two-digit year are widened to four digits.
    if (!shortDate.contains(QStringLiteral("yyyy")))
        shortDate.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    s.shortDateFormat = shortDate;
    s.longDateFormat = mxPatternFromQt(locale.dateFormat(QLocale::LongFormat));
    s.shortTimeFormat = mxPatternFromQt(locale.timeFormat(QLocale::ShortFormat));
    s.longTimeFormat = mxPatternFromQt(locale.timeFormat(QLocale::LongFormat));
    // Read from the Qt pattern before translation, where single quotes still mark literals.
    s.dateSeparator = firstSeparator(locale.dateFormat(QLocale::ShortFormat), u'/');
    s.timeSeparator = firstSeparator(locale.timeFormat(QLocale::ShortFormat), u':');
    s.timeAMString = locale.amText();
    s.timePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames << locale.standaloneMonthName(m, QLocale::ShortFormat);
        s.longMonthNames << locale.standaloneMonthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        // Qt numbers days from 1 for Monday to 7 for Sunday, so d 0 asks for 7 and d 1 to 6 for
        // Monday to Saturday, matching the formatter's day of the week minus one.
        const int qtDay = d == 0 ? 7 : d; // Sunday first
        s.shortDayNames << locale.standaloneDayName(qtDay, QLocale::ShortFormat);
        s.longDayNames << locale.standaloneDayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

const TmxFormatSettings& TmxFormatSettings::system()
{
    // Built on the first call; later changes to the system's regional settings are not seen.
    static const TmxFormatSettings settings = fromLocale(QLocale::system());
    return settings;
}

QString mxFormatDateTime(const QString& format, mx::DateTime value,
                         const TmxFormatSettings& settings)
{
    // A TmxDateFormatError from the year check or an unterminated quote reaches the caller.
    return Formatter(value, settings).run(format);
}
