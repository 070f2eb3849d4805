// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "server/accounts/storedjournal.h"

#include <QtTest>

// The journal column is read back from a database that may have rendered it
// again in its own way, or that an operator may have edited by hand: the
// same JSON reads as the same days, anything else is refused.
class TestStoredJournal : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a journal as it is sent and the exact bytes encode must store. The second row
    // is sent newest first yet stored oldest first without spaces, and it holds a leap day and
    // both ends of the level range, 0 and 100.
    void roundTrip_data()
    {
        QTest::addColumn<QList<Wire::DayLevel>>("journal");
        QTest::addColumn<QByteArray>("stored");
        // An empty journal is stored as an empty object, which differs from a value with no bytes
        // at all; that one is refused below.
        QTest::newRow("empty") << QList<Wire::DayLevel>() << QByteArray("{}");
        QTest::newRow("levels at both ends, sent newest first")
            << QList<Wire::DayLevel>{{QDate(2024, 2, 29), 100},
                                     {QDate(2024, 2, 28), 0},
                                     {QDate(1901, 1, 9), 7}}
            << QByteArray("{\"1901-01-09\":7,\"2024-02-28\":0,\"2024-02-29\":100}");
    }
    void roundTrip()
    {
        QFETCH(QList<Wire::DayLevel>, journal);
        QFETCH(QByteArray, stored);
        QCOMPARE(StoredJournal::encode(journal), stored);
        // decode gives days oldest first whatever order encode got, so the journal is sorted by
        // day before it is compared with what decode reads.
        std::sort(journal.begin(), journal.end(),
                  [](const Wire::DayLevel& a, const Wire::DayLevel& b) { return a.day < b.day; });
        QCOMPARE(StoredJournal::decode(stored), journal);
    }

    // One journal of three days, as others may render it.
    void renderingsReadTheSame_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("the writer's own")
            << QByteArray(R"({"1901-01-09":7,"2024-02-28":0,"2024-02-29":100})");
        QTest::newRow("PostgreSQL jsonb")
            << QByteArray(R"({"1901-01-09": 7, "2024-02-28": 0, "2024-02-29": 100})");
        QTest::newRow("pretty, with tabs and CR LF")
            << QByteArray("{\r\n\t\"1901-01-09\" : 7,\r\n\t\"2024-02-28\" : 0,\r\n\t"
                          "\"2024-02-29\" : 100\r\n}\r\n");
        // The order of keys in the object does not matter: the days still come back oldest first.
        QTest::newRow("newest first")
            << QByteArray(R"({"2024-02-29":100,"2024-02-28":0,"1901-01-09":7})");
        QTest::newRow("numbers spelt otherwise")
            << QByteArray(R"({"1901-01-09":7.0,"2024-02-28":-0,"2024-02-29":1E2})");
        QTest::newRow("fraction and exponent")
            << QByteArray(R"({"1901-01-09":0.07e+2,"2024-02-28":0.0e5,"2024-02-29":10000e-2})");
        QTest::newRow("escaped key characters")
            << QByteArray(R"({"\u0031901-01-09":7,"2024\u002d02-28":0,"2024-02-2\u0039":100})");
    }
    void renderingsReadTheSame()
    {
        QFETCH(QByteArray, stored);
        const QList<Wire::DayLevel> expected{
            {QDate(1901, 1, 9), 7}, {QDate(2024, 2, 28), 0}, {QDate(2024, 2, 29), 100}};
        QCOMPARE(StoredJournal::decode(stored), expected);
    }

    void damagedValuesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("no closing brace") << QByteArray("{\"2020-01-01\":5");
        QTest::newRow("trailing bytes") << QByteArray("{\"2020-01-01\":5}x");
        QTest::newRow("trailing comma") << QByteArray("{\"2020-01-01\":5,}");
        QTest::newRow("no such day") << QByteArray("{\"2021-02-29\":5}");
        QTest::newRow("short year") << QByteArray("{\"202-01-01\":5}");
        QTest::newRow("level over 100") << QByteArray("{\"2020-01-01\":101}");
        // A leading zero is not JSON, so 05 is refused although 5 is in range.
        QTest::newRow("level with leading zero") << QByteArray("{\"2020-01-01\":05}");
        // A sign does no harm on zero, as -0 above shows, but -5 lies below the range.
        QTest::newRow("negative level") << QByteArray("{\"2020-01-01\":-5}");
        QTest::newRow("no level") << QByteArray("{\"2020-01-01\":}");
        QTest::newRow("day twice") << QByteArray("{\"2020-01-01\":5,\"2020-01-01\":6}");
        // The repeated day is not next to its twin and has the same level both times, yet the
        // value is still refused.
        QTest::newRow("day twice, out of order")
            << QByteArray(R"({"2020-01-02":5,"2020-01-01":6,"2020-01-02":5})");
        // 5.5 is refused while 7.0 above reads as 7: the value, not the spelling, must be whole.
        QTest::newRow("fraction of a level") << QByteArray(R"({"2020-01-01":5.5})");
        QTest::newRow("level as text") << QByteArray(R"({"2020-01-01":"5"})");
        QTest::newRow("level as null") << QByteArray(R"({"2020-01-01":null})");
        QTest::newRow("exponent without digits") << QByteArray(R"({"2020-01-01":5e})");
        QTest::newRow("huge exponent") << QByteArray(R"({"2020-01-01":1e999})");
        QTest::newRow("day with time") << QByteArray(R"({"2020-01-01 00:00":5})");
        QTest::newRow("escape past ASCII") << QByteArray(R"({"2020-01-0\u0661":5})");
        QTest::newRow("unknown escape") << QByteArray(R"({"2020-01-0\x31":5})");
        QTest::newRow("raw line feed in the key") << QByteArray("{\"2020-01\n-01\":5}");
        QTest::newRow("unquoted key") << QByteArray("{2020-01-01:5}");
        QTest::newRow("array") << QByteArray(R"([{"2020-01-01":5}])");
        QTest::newRow("two objects") << QByteArray(R"({"2020-01-01":5}{})");
    }
    void damagedValuesAreRefused()
    {
        QFETCH(QByteArray, stored);
        // Every row must end in AppError; no part of a journal is returned for any of them.
        QVERIFY_THROWS_EXCEPTION(AppError, StoredJournal::decode(stored));
    }
};

QTEST_GUILESS_MAIN(TestStoredJournal)
#include "tst_storedjournal.moc"
