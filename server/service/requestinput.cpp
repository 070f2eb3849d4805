// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/requestinput.h"

#include "base/daytext.h"

#include <algorithm>

namespace RequestInput {

namespace {

// Reads one named field as text. A field that is absent and a value that is not Base64 both end in
// Refused with the caller's note, so the log files every failure of one field under the same note.
QString field(const QList<Wire::FormField>& fields, const char* name, const char* note)
{
    const std::optional<QByteArray> raw = Wire::formValue(fields, name);
    if (!raw)
        throw Refused(QStringLiteral("В запросе нет поля %1.").arg(QLatin1StringView(name)), note);
    const std::optional<QString> text = Wire::decodeField(*raw);
    if (!text)
        throw Refused(QStringLiteral("Поле %1 не записано в Base64.").arg(QLatin1StringView(name)),
                      note);
    return *text;
}

bool isHexDigit(QChar c)
{
    // Only the ASCII digits and letters A to F in either case pass; any other character, even a
    // digit from another script, fails.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

QList<Wire::FormField> form(const QByteArray& body)
{
    // n ampersands split into at most n + 1 fields, so refusing at 16 ampersands keeps the form to
    // at most 16 fields before any splitting is paid for.
    if (body.count('&') >= kMaxFormFields)
        throw Refused(QStringLiteral("В запросе больше %1 полей: это не запрос программы.")
                          .arg(kMaxFormFields),
                      "too many fields");
    QList<Wire::FormField> fields = Wire::splitForm(body);
    for (const Wire::FormField& field : fields) {
        // The limit applies to names only; values are bounded by the body limit alone.
        if (field.name.size() > kMaxFieldNameBytes)
            throw Refused(QStringLiteral("Имя поля в запросе длиннее %1 байт: это не запрос "
                                         "программы.")
                              .arg(kMaxFieldNameBytes),
                          "field name too long");
    }
    return fields;
}

QString accountKey(const QList<Wire::FormField>& fields)
{
    const QString key = field(fields, "UID", "bad uid");
    // The length is counted in characters after Base64 decoding, so the decoded text must be
    // exactly 32 hex digits.
    const bool ok = key.size() == 32 && std::all_of(key.begin(), key.end(), isHexDigit);
    if (!ok)
        throw Refused(QStringLiteral("Ключ учетной записи (UID) должен состоять из 32 "
                                     "шестнадцатеричных цифр."),
                      "bad uid");
    // Upper case makes a key sent in lower case and the same key in upper case name one account.
    return key.toUpper();
}

QDateTime birthday(const QList<Wire::FormField>& fields, const QDate& today)
{
    const QString text = field(fields, "user_birthday", "bad birthday");
    const QDateTime value = Wire::parseBirthdayText(text);
    if (!value.isValid())
        throw Refused(QStringLiteral("Дата рождения должна иметь вид ГГГГ-ММ-ДД ЧЧ:ММ:СС."),
                      "bad birthday");
    // Only the date part is compared, and both ends are inclusive: 1900-01-01 passes, and so does
    // tomorrow, but the day after tomorrow is refused.
    if (value.date() < QDate(1900, 1, 1) || value.date() > today.addDays(1))
        throw Refused(QStringLiteral("Дата рождения %1 лежит вне промежутка от 1900 года "
                                     "до сегодняшнего дня.")
                          .arg(DayText::format(value.date())),
                      "bad birthday");
    return value;
}

QList<Wire::DayLevel> journal(const QList<Wire::FormField>& fields, const QDate& birthDate,
                              const QDate& today)
{
    const QString text = field(fields, "DT", "bad journal");
    // Count before parsing, so an oversized journal costs no more than a scan.
    const qsizetype entries = text.isEmpty() ? 0 : text.count(QLatin1Char('#')) + 1;
    if (entries > kMaxJournalDays)
        throw Refused(QStringLiteral("В журнале %1 дней, сервер принимает не больше %2.")
                          .arg(entries)
                          .arg(kMaxJournalDays),
                      "journal too long");
    Wire::ParsedJournal parsed = Wire::parseJournalText(text);
    if (!parsed.ok())
        throw Refused(parsed.error, "bad journal");
    if (parsed.days.isEmpty())
        throw Refused(QStringLiteral("Журнал пуст: добавьте в него дни."), "empty journal");
    const QDate tomorrow = today.addDays(1);
    // Each parsed day must lie between the birth date and tomorrow, both inclusive; the first day
    // out of range refuses the whole journal.
    for (const Wire::DayLevel& day : parsed.days) {
        if (day.day < birthDate)
            throw Refused(QStringLiteral("День %1 в журнале раньше даты рождения %2.")
                              .arg(DayText::format(day.day), DayText::format(birthDate)),
                          "journal day before birth");
        if (day.day > tomorrow)
            throw Refused(
                QStringLiteral("День %1 в журнале ещё не наступил.").arg(DayText::format(day.day)),
                "journal day in the future");
    }
    return std::move(parsed.days);
}

QDate forecastMonth(const QList<Wire::FormField>& fields)
{
    const QString text = field(fields, "DT", "bad month");
    const QDate day = Wire::parseMonthText(text);
    if (!day.isValid())
        throw Refused(QStringLiteral("Месяц прогноза должен иметь вид ГГГГ-ММ-01."), "bad month");
    // The years 1900 and 2100 are both allowed.
    if (day.year() < 1900 || day.year() > 2100)
        throw Refused(QStringLiteral("Прогноз составляется только на месяцы с 1900 по 2100 год."),
                      "month out of range");
    // The result is always the first of the month, whatever day the parsed date holds.
    return QDate(day.year(), day.month(), 1);
}

} // namespace RequestInput
