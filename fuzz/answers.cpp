// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The client's answer reading: any page is cut and read by the four grammars
// without fault; what the server writes, the client reads back to the same
// values with nothing skipped.
#include "base/apperror.h"
#include "wire/wireanswers.h"
#include "wire/wireserver.h"
#include "fuzzinput.h"
#include "encoding/cp1251.h"

namespace {

// Any page, as the program reads it.
void readAnyPage(const QByteArray& bytes)
{
    // The page is decoded as Windows-1251 and cut once, and every grammar below reads that same
    // text; the gate and the check grammar are only run here, their results unchecked.
    const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(bytes));
    Wire::passesGate(answer.text);
    const Wire::AccountAnswer account = Wire::parseAccountAnswer(answer.text);
    // A fault set and its message agree: the message is non-empty exactly when some fault is
    // flagged.
    FUZZ_EXPECT(account.faults.any() == !Wire::faultMessage(account.faults).isEmpty());
    if (account.compatible) {
        FUZZ_EXPECT(account.compatible->size() <= 4);
        // percentValue may refuse the compatible text with AppError, which is allowed here; any
        // value it does give must lie within 0 to 100.
        try {
            const int percent = Wire::percentValue(*account.compatible);
            FUZZ_EXPECT(percent >= 0 && percent <= 100);
        } catch (const AppError&) {
        }
    }
    for (const Wire::DayLevel& day : account.journal)
        FUZZ_EXPECT(day.day.isValid() && day.level >= 0 && day.level <= 100);
    Wire::parseCheckAnswer(answer.text);
    const Wire::MarkingAnswer marking = Wire::parseMarkingAnswer(answer.text);
    for (const QDate& day : marking.days)
        FUZZ_EXPECT(day.isValid());
    const Wire::ForecastAnswer forecast = Wire::parseForecastAnswer(answer.text);
    for (const Wire::DayLevel& day : forecast.days)
        FUZZ_EXPECT(day.day.isValid() && day.level >= 0 && day.level <= 100);
}

// The page the server sends, as the program cuts it.
Wire::Answer served(const QString& text)
{
    return Wire::cutAnswer(Cp1251::decode(Wire::answerPage(text)));
}

QList<Wire::DayLevel> daysOf(FuzzInput& input)
{
    QList<Wire::DayLevel> days;
    // The count comes from one byte modulo 32, so 0 to 31 days; a byte of 70 gives 6. Each level
    // is number(101), so 0 to 100.
    for (int n = input.byte() % 32; n > 0; --n)
        days.append({input.day(), input.number(101)});
    return days;
}

void serverToClient(FuzzInput& input)
{
    // Hours, minutes and seconds are drawn as 0..23, 0..59 and 0..59, so the time is always a
    // valid one; only the date with local time can fail.
    const QDateTime birthday(input.day(),
                             QTime(input.number(24), input.number(60), input.number(60)));
    const int compatible = input.number(101);
    const QList<Wire::DayLevel> journal = daysOf(input);
    if (birthday.isValid()) { // a skipped local midnight is no birthday to send
        const Wire::Answer page =
            served(Wire::knownAccountAnswerText(birthday, compatible, journal));
        FUZZ_EXPECT(!page.isError && Wire::passesGate(page.text));
        const Wire::AccountAnswer account = Wire::parseAccountAnswer(page.text);
        FUZZ_EXPECT(!account.faults.any());
        FUZZ_EXPECT(account.birthday == birthday);
        FUZZ_EXPECT(account.compatible && Wire::percentValue(*account.compatible) == compatible);
        FUZZ_EXPECT(account.hasJournal == !journal.isEmpty());
        // The journal must come back equal, in the same order, not merely as the same set of days.
        FUZZ_EXPECT(account.journal == journal);
    }

    const int percent = input.number(101);
    const Wire::Answer check = served(Wire::resultAnswerText(percent));
    FUZZ_EXPECT(!check.isError && Wire::passesGate(check.text));
    const std::optional<QString> result = Wire::parseCheckAnswer(check.text);
    FUZZ_EXPECT(result && Wire::percentValue(*result) == percent);

    // Each journal day is marked with a fresh number; the marking answer must yield the days
    // alone, in journal order, so markedDays is built alongside.
    QList<Wire::MarkedDay> marked;
    QList<QDate> markedDays;
    for (const Wire::DayLevel& day : journal) {
        marked.append({day.day, input.number(101), day.level});
        markedDays.append(day.day);
    }
    const Wire::Answer marking = served(Wire::markingAnswerText(percent, marked));
    FUZZ_EXPECT(!marking.isError && Wire::passesGate(marking.text));
    const Wire::MarkingAnswer read = Wire::parseMarkingAnswer(marking.text);
    FUZZ_EXPECT(!read.faults.any() && read.days == markedDays);
    FUZZ_EXPECT(read.percent && Wire::percentValue(*read.percent) == percent);

    const Wire::Answer forecast = served(Wire::forecastAnswerText(journal));
    FUZZ_EXPECT(!forecast.isError && Wire::passesGate(forecast.text));
    const Wire::ForecastAnswer days = Wire::parseForecastAnswer(forecast.text);
    // The forecast is written from the journal itself, so its days must read back equal to it.
    FUZZ_EXPECT(days.hasResult && !days.faults.any() && days.days == journal);

    const QString reason = Cp1251::decode(input.piece());
    // The refusal is cut from errorPage directly rather than through served; any reason, even a
    // raw piece, must still read as an error whose text starts with "Error: ".
    const Wire::Answer refused = Wire::cutAnswer(Cp1251::decode(Wire::errorPage(reason)));
    FUZZ_EXPECT(refused.isError && refused.text.startsWith(QStringLiteral("Error: ")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same bytes serve twice: first whole as an arbitrary page, then from the start as the
    // choices for the round trips.
    readAnyPage(bytesOf(data, size));
    FuzzInput input(data, size);
    serverToClient(input);
    return 0;
}
