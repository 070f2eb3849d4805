// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/wirerequests.h"

#include "base/daytext.h"
#include "encoding/base64.h"
#include "encoding/cp1251.h"

namespace Wire {

// The date part comes from DayText::format; each time field is padded to two digits with '0', so
// 9:05:03 gives "09:05:03".
QString birthdayText(const QDateTime& birthday)
{
    const QTime time = birthday.time();
    return DayText::format(birthday.date()) + QStringLiteral(" %1:%2:%3")
                                                  .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                                  .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                                  .arg(time.second(), 2, 10, QLatin1Char('0'));
}

// Any day of the month is replaced by the first, so 2024-03-17 and 2024-03-31 both give the text
// of 2024-03-01.
QString monthText(const QDate& dayOfMonth)
{
    return DayText::format(QDate(dayOfMonth.year(), dayOfMonth.month(), 1));
}

QString journalText(const QList<JournalEntry>& newestFirst)
{
    QString text;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const JournalEntry& day = newestFirst[i];
        // For ("2024-01-02","5") then ("2024-01-01","3") this builds "2024-01-02;5;#2024-01-01;3".
        // An empty list gives an empty text.
        if (i == 0)
            text += day.date + QLatin1Char(';') + day.level + QLatin1Char(';');
        else
            text += QLatin1Char('#') + day.date + QLatin1Char(';') + day.level;
    }
    // Only the ends of the whole text are trimmed, so blanks at the start of the first date or the
    // end of the last level go too.
    return trimControls(text).toString();
}

JournalTextWriter::JournalTextWriter(qsizetype rows)
{
    // "YYYY-MM-DD;LLL#": what a day of the journal takes.
    m_text.reserve(rows * 15);
}

// Each row must be bracketed by beginRow and endRow. m_rows is still zero while the first row is
// written, so only rows after it get the leading "#".
void JournalTextWriter::beginRow()
{
    if (m_rows > 0)
        m_text += '#';
}

void JournalTextWriter::endRow()
{
    // Only the first row carries the closing ";".
    if (m_rows == 0)
        m_text += ';';
    // Counting after the row is written is what lets endRow and the next beginRow both see the
    // first row as row zero.
    ++m_rows;
}

void JournalTextWriter::addDay(const QDate& day, std::optional<int> level)
{
    beginRow();
    int year = 0, month = 0, dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    // Four-digit years are written digit by digit as "YYYY-MM-DD;". Any other year takes the
    // DayText::format path.
    if (year >= 1 && year <= 9999) {
        char text[11] = {char('0' + year / 1000),
                         char('0' + year / 100 % 10),
                         char('0' + year / 10 % 10),
                         char('0' + year % 10),
                         '-',
                         char('0' + month / 10),
                         char('0' + month % 10),
                         '-',
                         char('0' + dayOfMonth / 10),
                         char('0' + dayOfMonth % 10),
                         ';'};
        m_text.append(text, sizeof text);
    } else {
        m_text += DayText::format(day).toLatin1() + ';';
    }
    // With no level nothing follows the ";", so the row has an empty level text.
    if (level) {
        // The number's digits, as QString::number writes them, with no
        // string made per day.
        char digits[12];
        char* end = digits + sizeof digits;
        char* at = end;
        long long value = *level;
        const bool negative = value < 0;
        // The negation is done in unsigned arithmetic, so INT_MIN does not overflow. For -42 the
        // loop writes '2' then '4' backwards, and then '-' is added. Twelve bytes hold
        // "-2147483648".
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value);
        do {
            *--at = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            *--at = '-';
        m_text.append(at, end - at);
    }
    endRow();
}

void JournalTextWriter::addTexts(QStringView date, QStringView level)
{
    beginRow();
    // Each text is encoded on its own, with the ';' byte between them. This gives the same bytes
    // as encoding the joined text.
    m_text += Cp1251::encode(date.toString()) + ';' + Cp1251::encode(level.toString());
    endRow();
}

QByteArray JournalTextWriter::value() const
{
    // A byte of Windows-1251 up to a blank is the same character in the
    // text, and nothing else encodes to one: trimming the bytes trims the text.
    qsizetype begin = 0;
    qsizetype end = m_text.size();
    while (begin < end && static_cast<unsigned char>(m_text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(m_text[end - 1]) <= 0x20)
        --end;
    // The trimmed slice is encoded here, so the writer's own buffer keeps its blanks.
    return Base64Encode(m_text.sliced(begin, end - begin));
}

QByteArray encodeValue(const QString& value)
{
    return Base64Encode(Cp1251::encode(value));
}

QByteArray createAccountBody(const QString& birthdayText, const QString& accountKey)
{
    // Only the birthday text is trimmed; the account key is encoded as given.
    return "user_birthday=" + encodeValue(trimControls(birthdayText).toString()) +
           "&user_gender=&UID=" + encodeValue(accountKey) + "&OK=NEW";
}

QByteArray deleteAccountBody(const QString& accountKey)
{
    return "UID=" + encodeValue(accountKey) + "&OK=DELETE";
}

QByteArray journalBody(const QString& accountKey, const QString& journalText)
{
    return "UID=" + encodeValue(accountKey) + "&DT=" + encodeValue(journalText);
}

QByteArray journalBody(const QString& accountKey, const JournalTextWriter& journal)
{
    // journal.value() is already Base64, so it is not passed through encodeValue a second time.
    return "UID=" + encodeValue(accountKey) + "&DT=" + journal.value();
}

QByteArray forecastBody(const QString& accountKey, const QString& monthText)
{
    return "UID=" + encodeValue(accountKey) + "&DT=" + encodeValue(monthText);
}

} // namespace Wire
