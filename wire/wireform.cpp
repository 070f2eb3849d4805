// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/wireserver.h"

#include "base/daytext.h"
#include "encoding/base64.h"
#include "encoding/cp1251.h"

#include <QSet>

namespace Wire {

namespace {

// Only the standard alphabet is accepted; '-' and '_' are refused, and '=' is judged by the
// padding rule in isStrictBase64.
bool isBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

QString shown(QStringView entry)
{
    constexpr qsizetype kShown = 40;
    // Entries of more than 40 characters are cut to 40 plus an ellipsis, so an error message stays
    // one readable line.
    return entry.size() > kShown ? entry.left(kShown).toString() + QChar(0x2026) : entry.toString();
}

} // namespace

QList<FormField> splitForm(const QByteArray& body)
{
    QList<FormField> fields;
    qsizetype from = 0;
    // Running while from <= size lets "a=1&&b=&" yield a, then b with an empty value; empty
    // pieces, including those from a leading or trailing '&', are dropped.
    while (from <= body.size()) {
        qsizetype end = body.indexOf('&', from);
        if (end < 0)
            end = body.size();
        const QByteArrayView piece = QByteArrayView(body).sliced(from, end - from);
        from = end + 1;
        if (piece.isEmpty())
            continue;
        // Only the first '=' splits, so "k=a=b" gives the value "a=b"; a piece with no '=' is a
        // name with an empty value. Nothing is percent-decoded.
        const qsizetype equals = piece.indexOf('=');
        FormField field;
        field.name = piece.first(equals < 0 ? piece.size() : equals).toByteArray();
        if (equals >= 0)
            field.value = piece.sliced(equals + 1).toByteArray();
        fields.append(field);
    }
    return fields;
}

std::optional<QByteArray> formValue(const QList<FormField>& fields, QByteArrayView name)
{
    // With duplicate names the first field wins.
    for (const FormField& field : fields) {
        if (field.name == name)
            return field.value;
    }
    return std::nullopt;
}

bool isStrictBase64(QByteArrayView text)
{
    // Length must be a multiple of 4; an empty text passes this and the loop.
    if (text.size() % 4 != 0)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isBase64Letter(text[i]))
            continue;
        // Padding: only the last one or two characters, and nothing but "=" after it.
        if (text[i] != '=' || i < text.size() - 2 || (i == text.size() - 2 && text.back() != '='))
            return false;
    }
    return true;
}

std::optional<QString> decodeField(const QByteArray& raw)
{
    // Only strictly valid Base64 is decoded, and its bytes are read as CP1251.
    if (!isStrictBase64(raw))
        return std::nullopt;
    return Cp1251::decode(Base64Decode(raw));
}

ParsedJournal parseJournalText(const QString& journalText)
{
    ParsedJournal parsed;
    if (journalText.isEmpty())
        return parsed;
    QSet<qint64> seen;
    qsizetype number = 0;
    // tokenize keeps empty parts, so "##" or a trailing '#' yields an empty entry, which fails
    // below.
    for (QStringView entry : QStringView(journalText).tokenize(QLatin1Char('#'))) {
        ++number;
        const QStringView original = entry;
        // Only the first entry closes with ";".
        bool ok = number > 1 || entry.endsWith(QLatin1Char(';'));
        if (number == 1 && ok)
            entry.chop(1);
        const qsizetype semicolon = entry.indexOf(QLatin1Char(';'));
        const QDate day = semicolon < 0 ? QDate() : DayText::parse(entry.left(semicolon));
        const std::optional<int> level =
            semicolon < 0 ? std::nullopt : levelValue(entry.sliced(semicolon + 1));
        ok = ok && day.isValid() && level.has_value();
        // One bad entry voids the whole journal: days are cleared and only the error is returned,
        // never a partial list.
        if (!ok) {
            parsed.days.clear();
            parsed.error = QStringLiteral("Журнал не читается: запись %1 «%2» не имеет вида "
                                          "«ГГГГ-ММ-ДД;уровень» с уровнем от 0 до 100.")
                               .arg(number)
                               .arg(shown(original));
            return parsed;
        }
        // Days are compared by Julian day number, so the same date given twice makes the whole
        // journal unreadable.
        if (seen.contains(day.toJulianDay())) {
            parsed.days.clear();
            parsed.error = QStringLiteral("Журнал не читается: день %1 встречается в нём дважды.")
                               .arg(DayText::format(day));
            return parsed;
        }
        seen.insert(day.toJulianDay());
        parsed.days.append({day, *level});
    }
    return parsed;
}

QDate parseMonthText(const QString& monthText)
{
    return DayText::parse(monthText);
}

QDateTime parseBirthdayText(const QString& birthdayText)
{
    return dateTimeValue(birthdayText);
}

} // namespace Wire
