// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "server/accounts/storedjournal.h"

#include <QtTest>

// The journal column is read back from a database that an operator may have
// edited by hand: anything but what the server writes is refused.
class TestStoredJournal : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QList<Wire::DayLevel>>("journal");
        QTest::addColumn<QByteArray>("stored");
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
        std::sort(journal.begin(), journal.end(),
                  [](const Wire::DayLevel& a, const Wire::DayLevel& b) { return a.day < b.day; });
        QCOMPARE(StoredJournal::decode(stored), journal);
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
        QTest::newRow("level with leading zero") << QByteArray("{\"2020-01-01\":05}");
        QTest::newRow("negative level") << QByteArray("{\"2020-01-01\":-5}");
        QTest::newRow("no level") << QByteArray("{\"2020-01-01\":}");
        QTest::newRow("day twice") << QByteArray("{\"2020-01-01\":5,\"2020-01-01\":6}");
        QTest::newRow("days out of order") << QByteArray("{\"2020-01-02\":5,\"2020-01-01\":6}");
        QTest::newRow("spaces") << QByteArray("{ \"2020-01-01\": 5 }");
    }
    void damagedValuesAreRefused()
    {
        QFETCH(QByteArray, stored);
        QVERIFY_THROWS_EXCEPTION(AppError, StoredJournal::decode(stored));
    }
};

QTEST_GUILESS_MAIN(TestStoredJournal)
#include "tst_storedjournal.moc"
