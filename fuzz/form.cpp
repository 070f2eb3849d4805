// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The request body: any body splits and its fields decode or are refused
// without fault; the bodies the program writes give the server back every value
// as the program meant it (the text as Windows-1251 carries it).
#include "wire/wirerequests.h"
#include "wire/wireserver.h"
#include "fuzzinput.h"
#include "encoding/cp1251.h"

namespace {

// The text as it arrives: characters Windows-1251 lacks are '?'.
QString carried(const QString& text)
{
    return Cp1251::decode(Cp1251::encode(text));
}

QString fieldText(const QByteArray& body, QByteArrayView name)
{
    const std::optional<QByteArray> raw = Wire::formValue(Wire::splitForm(body), name);
    FUZZ_EXPECT(raw.has_value());
    const std::optional<QString> text = Wire::decodeField(*raw);
    FUZZ_EXPECT(text.has_value());
    return *text;
}

void anyBody(const QByteArray& body)
{
    const QList<Wire::FormField> fields = Wire::splitForm(body);
    qsizetype bytes = 0;
    for (const Wire::FormField& field : fields) {
        FUZZ_EXPECT(!field.name.contains('&') && !field.name.contains('=') &&
                    !field.value.contains('&'));
        bytes += field.name.size() + field.value.size();
        const std::optional<QString> text = Wire::decodeField(field.value);
        FUZZ_EXPECT(text.has_value() == Wire::isStrictBase64(field.value));
    }
    // Nothing but the separators is dropped.
    FUZZ_EXPECT(bytes <= body.size() && bytes >= body.size() - body.count('&') - fields.size());
}

void programToServer(FuzzInput& input)
{
    const QString key = Cp1251::decode(input.piece());
    const QString text = QString::fromUtf8(input.piece());
    const QString birthday = Cp1251::decode(input.piece());

    FUZZ_EXPECT(fieldText(Wire::journalBody(key, text), "UID") == carried(key));
    FUZZ_EXPECT(fieldText(Wire::journalBody(key, text), "DT") == carried(text));
    FUZZ_EXPECT(fieldText(Wire::forecastBody(key, text), "DT") == carried(text));
    FUZZ_EXPECT(fieldText(Wire::deleteAccountBody(key), "UID") == carried(key));
    FUZZ_EXPECT(Wire::formValue(Wire::splitForm(Wire::deleteAccountBody(key)), "OK") ==
                QByteArray("DELETE"));
    const QByteArray create = Wire::createAccountBody(birthday, key);
    FUZZ_EXPECT(fieldText(create, "UID") == carried(key));
    FUZZ_EXPECT(fieldText(create, "user_birthday") ==
                carried(Wire::trimControls(birthday).toString()));
    FUZZ_EXPECT(Wire::formValue(Wire::splitForm(create), "OK") == QByteArray("NEW"));

    // The birth date-time and the forecast month as the program writes them.
    const QDate day = input.day();
    const QDateTime value(day, QTime(input.number(24), input.number(60), input.number(60)));
    if (value.isValid()) // a local time that a clock change skipped is none
        FUZZ_EXPECT(Wire::parseBirthdayText(Wire::birthdayText(value)) == value);
    FUZZ_EXPECT(Wire::parseMonthText(Wire::monthText(day)) == QDate(day.year(), day.month(), 1));
    Wire::parseBirthdayText(text);
    Wire::parseMonthText(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    anyBody(bytesOf(data, size));
    FuzzInput input(data, size);
    programToServer(input);
    return 0;
}
