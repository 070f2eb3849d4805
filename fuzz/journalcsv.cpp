// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The journal CSV file: any bytes read to days, refused lines and a failure
// that agree with each other; the days read, written by the program and read
// again, are the same days; days the program writes, as the file or as a
// spreadsheet's ';' file with DD.MM.YYYY dates or as a C-locale sheet with
// notes, read back unchanged.
#include "journal/journalcsv.h"
#include "base/daytext.h"
#include "encoding/cp1251.h"
#include "fuzzinput.h"

#include <QSet>

namespace {

const QDateTime kBirth(QDate(1900, 1, 1), QTime(12, 0));
const QDate kToday(2099, 12, 31);

// What holds of any reading, whatever the bytes.
void checkReading(const JournalCsv::Reading& reading)
{
    FUZZ_EXPECT(reading.failure.isEmpty() == !reading.days.isEmpty());
    // However many lines are refused, only the first are kept.
    FUZZ_EXPECT(reading.refused.size() <= JournalCsv::KeptRefusals);
    FUZZ_EXPECT(reading.moreRefused == 0 || reading.refused.size() == JournalCsv::KeptRefusals);
    int line = 0;
    for (const JournalCsv::Refusal& refusal : reading.refused) {
        FUZZ_EXPECT(refusal.line > line);
        FUZZ_EXPECT(!refusal.reason.isEmpty());
        line = refusal.line;
    }
    QSet<QString> dates;
    for (const JournalRecord& day : reading.days) {
        const QDate date = DayText::parse(day.date);
        FUZZ_EXPECT(date > kBirth.date() && date <= kToday);
        FUZZ_EXPECT(DayText::format(date) == day.date);
        FUZZ_EXPECT(!dates.contains(day.date));
        dates.insert(day.date);
    }
}

// The days as a Russian spreadsheet saves them: Windows-1251, ';' between
// fields, DD.MM.YYYY dates under Russian headings.
QByteArray spreadsheet(const QList<JournalRecord>& days)
{
    QString text = QStringLiteral("Дата;Уровень;Отметка\r\n");
    for (const JournalRecord& day : days) {
        text += DayText::parse(day.date).toString(QStringLiteral("dd.MM.yyyy")) + u';' + day.level +
                u';' + (day.marked ? u'1' : u'0') + QStringLiteral("\r\n");
    }
    return Cp1251::encode(text);
}

// The days as a spreadsheet in the C locale saves them: "YYYY/MM/DD" dates
// with a time, English headings and a note after the three columns.
QByteArray spreadsheetWithNotes(const QList<JournalRecord>& days)
{
    QString text = QStringLiteral("Date,Level,Mark,Note\n");
    for (const JournalRecord& day : days) {
        text += DayText::parse(day.date).toString(QStringLiteral("yyyy/MM/dd 00:00")) + u',' +
                day.level + u',' + (day.marked ? u'1' : u'0') + QStringLiteral(",\"a, b\"\n");
    }
    return text.toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const JournalCsv::Reading reading = JournalCsv::read(bytesOf(data, size), kBirth, kToday);
    checkReading(reading);
    if (!reading.days.isEmpty()) {
        const JournalCsv::Reading again =
            JournalCsv::read(JournalCsv::write(reading.days), kBirth, kToday);
        FUZZ_EXPECT(again.refused.isEmpty());
        FUZZ_EXPECT(again.days == reading.days);
    }

    FuzzInput input(data, size);
    static const QStringList levels = {QStringLiteral("0"), QStringLiteral("25"),
                                       QStringLiteral("50"), QStringLiteral("75"),
                                       QStringLiteral("100")};
    QList<JournalRecord> days;
    QSet<QDate> seen;
    for (int n = input.byte(); n > 0; --n) {
        const QDate day = input.day();
        if (day == kBirth.date() || seen.contains(day))
            continue;
        seen.insert(day);
        const std::uint8_t choice = input.byte();
        days.append({DayText::format(day), levels[choice % 5], (choice & 0x80) != 0});
    }
    for (const QByteArray& file :
         {JournalCsv::write(days), spreadsheet(days), spreadsheetWithNotes(days),
          "\xEF\xBB\xBF" + JournalCsv::write(days)}) {
        const JournalCsv::Reading back = JournalCsv::read(file, kBirth, kToday);
        checkReading(back);
        FUZZ_EXPECT(back.refused.isEmpty());
        FUZZ_EXPECT(back.days == days);
    }
    return 0;
}
