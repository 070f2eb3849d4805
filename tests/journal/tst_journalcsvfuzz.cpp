// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/daytext.h"
#include "journal/journalcsv.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

// The CSV reader takes any bytes: random input built from pieces of the
// format goes through it, and whatever it accepts must obey the journal's
// rules and come back unchanged through the writer.
class TestJournalCsvFuzz : public QObject
{
    Q_OBJECT
private slots:
    void anyInputGivesSoundDays();
};

namespace {

const QByteArrayList kPieces = {"date,level,mark",
                                "date;level;mark",
                                "\r\n",
                                "\n",
                                "\r",
                                ",",
                                ";",
                                "\"",
                                "\"\"",
                                "2012-04-28",
                                "28.04.2012",
                                "1990-05-10",
                                "1990-05-11",
                                "2099-01-01",
                                "2012-02-30",
                                "0",
                                "25",
                                "50",
                                "75",
                                "100",
                                "101",
                                "-25",
                                "1",
                                " ",
                                "\xEF\xBB\xBF",
                                "\xE2\xF7\xE5",
                                "\xC0\xFF",
                                "дата"};

QByteArray pick(QRandomGenerator& random, const QByteArrayList& from)
{
    return from[random.bounded(int(from.size()))];
}

// Lines shaped like the format's most of the time, with stray pieces and
// bytes between them, so the accepting paths are reached as well.
QByteArray randomInput(QRandomGenerator& random)
{
    const QByteArrayList dates = {"2012-04-28", "28.04.2012", "1990-05-10",     "1990-05-11",
                                  "2099-01-01", "2012-02-30", "\"2013-01-01\"", "2014-07-0"};
    const QByteArrayList levels = {"0", "25", "50", "75", "100", "101", "-25", "\"50\"", ""};
    const QByteArrayList marks = {"0", "1", "", "2"};
    const QByteArray separator = random.bounded(2) ? "," : ";";
    QByteArray bytes = random.bounded(3) ? QByteArray() : pick(random, kPieces);
    const int lines = random.bounded(10);
    for (int i = 0; i < lines; ++i) {
        if (random.bounded(5)) {
            bytes += pick(random, dates) + separator + pick(random, levels);
            if (random.bounded(2))
                bytes += separator + pick(random, marks);
        }
        if (!random.bounded(6))
            bytes += random.bounded(2) ? pick(random, kPieces)
                                       : QByteArray(1, char(random.bounded(256)));
        bytes += pick(random, {"\r\n", "\n", "\r"});
    }
    return bytes;
}

} // namespace

void TestJournalCsvFuzz::anyInputGivesSoundDays()
{
    const QDateTime birth(QDate(1990, 5, 10), QTime(13, 45));
    const QDate today(2026, 12, 13);
    const QStringList levels{"0", "25", "50", "75", "100"};
    QRandomGenerator random(20261213);
    int accepting = 0;
    for (int round = 0; round < 20000; ++round) {
        const QByteArray bytes = randomInput(random);
        const JournalCsv::Reading reading = JournalCsv::read(bytes, birth, today);
        QSet<QString> dates;
        for (const JournalRecord& day : reading.days) {
            const QDate date = DayText::parse(day.date);
            QVERIFY2(date.isValid() && date <= today && date > birth.date(), bytes.toHex());
            QVERIFY2(levels.contains(day.level), bytes.toHex());
            QVERIFY2(!dates.contains(day.date), bytes.toHex());
            dates.insert(day.date);
        }
        int previous = 0;
        for (const JournalCsv::Refusal& refusal : reading.refused) {
            QVERIFY2(refusal.line > previous && !refusal.reason.isEmpty(), bytes.toHex());
            previous = refusal.line;
        }
        QCOMPARE(reading.failure.isEmpty(), !reading.days.isEmpty());
        // What was accepted is written and read back as it was.
        if (!reading.days.isEmpty()) {
            ++accepting;
            const JournalCsv::Reading again =
                JournalCsv::read(JournalCsv::write(reading.days), birth, today);
            QCOMPARE(again.days, reading.days);
            QVERIFY(again.refused.isEmpty());
        }
    }
    // The input reaches the accepting paths, not only the refusals.
    QVERIFY2(accepting > 200, qPrintable(QString::number(accepting)));
}

QTEST_GUILESS_MAIN(TestJournalCsvFuzz)
#include "tst_journalcsvfuzz.moc"
