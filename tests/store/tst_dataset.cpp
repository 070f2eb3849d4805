// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "store/dataset.h"
#include "store/forecastmap.h"
#include "store/journaldays.h"
#include "store/localstore.h"
#include "store/schema.h"
#include "store/storeexecutor.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts without bl.db, so it decides for itself whether the file exists. The folder
    // is shared by every test of the object, because m_dir lives as long as the object does.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(QStringLiteral("bl.db")));
    }

    // The read connection never creates a missing file. connect throws an AppError whose details
    // quote the path with forward slashes, and whose message quotes it in the platform's native
    // separators. The file must still be absent afterwards.
    void connectNeedsAnExistingFile()
    {
        SqliteConnection db;
        useFolder(db);
        try {
            db.connect();
            QFAIL("connected to a missing file");
        } catch (const AppError& e) {
            QCOMPARE(e.details(),
                     QStringLiteral("Database %1/bl.db does not exist").arg(m_dir.path()));
            QCOMPARE(e.message(),
                     QStringLiteral("Файла журнала «%1» нет. Откройте окно программы, чтобы она "
                                    "создала журнал.")
                         .arg(QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("bl.db")))));
        }
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("bl.db"))));
    }

    // Rows are written through StoreExecutor and read through a separate SqliteConnection and
    // Dataset. The dataset reads the whole result at open, so later writes stay invisible until it
    // is closed and opened again.
    void readsWholeResultsAndSeesChangesOnlyWhenReopened()
    {
        StoreExecutor store;
        store.open(m_dir.filePath(QStringLiteral("bl.db")));
        Schema::createMissingTables(store);
        store.execute(
            QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES ('2012-04-28', 75, 1);"));
        store.execute(
            QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES ('2012-04-29', 0, 0);"));

        SqliteConnection db;
        useFolder(db);
        db.connect();
        Dataset query;
        query.setConnection(&db);
        query.setSql(QStringLiteral("SELECT * FROM stat ORDER BY date DESC;"));
        query.open();
        QCOMPARE(query.rowCount(), 2);
        // Field names match without regard to letter case, so "DATE" finds the date column. The
        // first row is 2012-04-29 because of the ORDER BY date DESC.
        QCOMPARE(query.fieldText(QStringLiteral("DATE")), QStringLiteral("2012-04-29"));
        QCOMPARE(query.fieldInt(QStringLiteral("chkbox")), 0);
        // A successful locate moves the cursor to the matching row, here row 1, and the following
        // field reads come from that row.
        QVERIFY(query.locate(QStringLiteral("date"), QStringLiteral("2012-04-28")));
        QCOMPARE(query.fieldInt(QStringLiteral("level")), 75);
        // A failed locate leaves the cursor where it was, which the check of currentRow 1 shows.
        QVERIFY(!query.locate(QStringLiteral("date"), QStringLiteral("2012-04-30")));
        QCOMPARE(query.currentRow(), 1);
        // Stepping past the last of the two rows sets eof.
        query.next();
        QVERIFY(query.eof());

        // The dataset holds no lock: the executor writes while it is open.
        store.begin();
        store.execute(QStringLiteral("DELETE FROM stat;"));
        store.commit();
        // Still 2: the rows were read whole at open, so the delete does not reach the open
        // dataset.
        QCOMPARE(query.rowCount(), 2);
        query.close();
        query.open();
        // Only reopening runs the query again, and it finds the table empty.
        QVERIFY(query.isEmpty());
    }

    // Each case throws AppError. A NUMERIC column holding 'high' keeps it as text because it is no
    // well-formed number, so fieldInt refuses it. A field name absent from the result is refused.
    // A query on an unknown table fails at open.
    void conversionAndFieldErrors()
    {
        StoreExecutor store;
        store.open(m_dir.filePath(QStringLiteral("bl.db")));
        store.execute(QStringLiteral("CREATE TABLE t (level NUMERIC);"));
        store.execute(QStringLiteral("INSERT INTO t VALUES ('high');"));
        SqliteConnection db;
        useFolder(db);
        db.connect();
        Dataset query;
        query.setConnection(&db);
        query.setSql(QStringLiteral("SELECT * FROM t;"));
        query.open();
        QVERIFY_THROWS_EXCEPTION(AppError, query.fieldInt(QStringLiteral("level")));
        QVERIFY_THROWS_EXCEPTION(AppError, query.fieldText(QStringLiteral("missing")));
        query.setSql(QStringLiteral("SELECT * FROM nowhere;"));
        QVERIFY_THROWS_EXCEPTION(AppError, query.open());
    }

    // A NULL or a text where a whole number belongs: the message names the
    // table and the column, the way the program's own reads open them.
    void conversionErrorNamesTableAndColumn_data()
    {
        // Each row pairs an insert with the exact user message. A NULL is quoted as an empty text
        // '', and the column is named with the spelling it has in the table.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("message");
        QTest::newRow("journal level NULL")
            << "INSERT INTO stat VALUES ('2012-04-28', NULL, 0);"
            << "'' is not a valid integer value in table stat, column level";
        // The read asks for chkbox, but the message spells it chkBox, as the schema created it.
        QTest::newRow("journal mark a word")
            << "INSERT INTO stat VALUES ('2012-04-28', 50, 'yes');"
            << "'yes' is not a valid integer value in table stat, column chkBox";
        QTest::newRow("account percentage NULL")
            << "INSERT INTO user VALUES ('15.03.1980', 0, NULL);"
            << "'' is not a valid integer value in table user, column compatible";
        QTest::newRow("forecast level a word")
            << "INSERT INTO forecast VALUES ('2012-04-28', 'high');"
            << "'high' is not a valid integer value in table forecast, column level";
    }

    // The branch follows the table the insert names. error stays empty when nothing throws, so a
    // missing failure makes the comparison fail.
    void conversionErrorNamesTableAndColumn()
    {
        QFETCH(QString, insert);
        QFETCH(QString, message);
        StoreExecutor store;
        store.open(m_dir.filePath(QStringLiteral("bl.db")));
        Schema::createMissingTables(store);
        store.execute(insert);
        SqliteConnection db;
        useFolder(db);
        db.connect();
        Dataset query;
        query.setConnection(&db);
        QString error;
        try {
            if (insert.contains(QLatin1String("INTO stat"))) {
                // The second argument gives the table name that conversion errors quote. For user
                // and forecast, the LocalStore reads supply it themselves.
                query.setSql(QStringLiteral("SELECT * FROM stat ORDER BY date DESC;"),
                             QStringLiteral("stat"));
                query.open();
                // In the mark row the level 50 converts, so only chkbox throws. In the NULL row
                // the level throws first, and chkbox is never read.
                query.fieldInt(QStringLiteral("level"));
                query.fieldInt(QStringLiteral("chkbox"));
            } else if (insert.contains(QLatin1String("INTO user"))) {
                // The message names table user, so openAccount sets the table name along with the
                // query it opens.
                LocalStore::openAccount(query);
                query.fieldInt(QStringLiteral("compatible"));
            } else {
                ForecastMap map;
                // loadForecast reads the rows into the map, so the 'high' level throws during the
                // load.
                LocalStore::loadForecast(query, map);
            }
        } catch (const AppError& e) {
            error = e.message();
        }
        QCOMPARE(error, message);
    }

    // stat holds '' for level and NULL for chkbox. The empty text counts as a value and reads as
    // an empty QString, while only the NULL is reported by fieldIsNull.
    void nullIsNotAnEmptyText()
    {
        StoreExecutor store;
        store.open(m_dir.filePath(QStringLiteral("bl.db")));
        Schema::createMissingTables(store);
        store.execute(QStringLiteral("INSERT INTO stat VALUES ('2012-04-28', '', NULL);"));
        SqliteConnection db;
        useFolder(db);
        db.connect();
        Dataset query;
        query.setConnection(&db);
        query.setSql(QStringLiteral("SELECT * FROM stat ORDER BY date DESC;"),
                     QStringLiteral("stat"));
        query.open();
        QVERIFY(query.fieldIsNull(QStringLiteral("chkbox")));
        QVERIFY(!query.fieldIsNull(QStringLiteral("level")));
        QCOMPARE(query.fieldText(QStringLiteral("level")), QString());
    }

    // The map keeps duplicates: three appends give size 3. lookup returns the first entry appended
    // for a date, 90 rather than 20 for 2012-04-01. An absent date, or any date after clear, gives
    // nullopt.
    void forecastMapFindsTheFirstEntryOfADate()
    {
        ForecastMap map;
        map.append(QStringLiteral("2012-04-01"), 90);
        map.append(QStringLiteral("2012-04-02"), 10);
        map.append(QStringLiteral("2012-04-01"), 20);
        QCOMPARE(map.size(), 3);
        QCOMPARE(map.lookup(QStringLiteral("2012-04-01")), std::optional<int>(90));
        QCOMPARE(map.lookup(QStringLiteral("2012-04-02")), std::optional<int>(10));
        QCOMPARE(map.lookup(QStringLiteral("2012-04-03")), std::nullopt);
        map.clear();
        QCOMPARE(map.lookup(QStringLiteral("2012-04-01")), std::nullopt);
    }

    // The journal comes newest first exactly as SQLite orders the date texts,
    // whichever way the rows were stored and whatever they hold.
    void journalInTheOrderOfItsDateTexts_data()
    {
        // plain is the schema's stat, where date has text affinity and is a primary key. loose
        // declares no types, so each date keeps the storage class it is given, and duplicates are
        // allowed.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("rows");
        const QString plain = QStringLiteral(
            "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC);");
        const QString loose = QStringLiteral("CREATE TABLE stat (date, level, chkbox);");
        QTest::newRow("oldest first")
            << plain << "('2010-01-01',0,0),('2010-01-02',25,1),('2011-01-01',100,NULL)";
        // The mark 2 tests the expected query's CASE, which folds NULL and 0 to 0, keeps 1 as 1,
        // and turns any other value into 2.
        QTest::newRow("newest first")
            << plain << "('2011-01-01',100,0),('2010-01-02',25,1),('2010-01-01',0,2)";
        QTest::newRow("any order") << plain
                                   << "('2010-01-02',25,1),('2011-01-01',100,0),('2010-01-01',0,0),"
                                      "('0999-12-31',50,0),('2010-01-03',NULL,0)";
        // Ordering is by text, not by calendar. 'later' starts with a letter that sorts above
        // every digit, so it comes first in descending order.
        QTest::newRow("a text that is no day")
            << plain << "('2010-01-02',25,1),('2010-02-30',0,0),('later',0,0),('2010-01-01',75,0)";
        QTest::newRow("year nought") << plain << "('2010-01-02',25,1),('0000-01-01',0,0)";
        QTest::newRow("an empty table") << plain << QString();
        // The integer keeps integer storage, and SQLite orders numbers below texts. It therefore
        // comes after '2010-01-02' in descending order, although its digits as text would sort
        // above that date.
        QTest::newRow("a number for a date") << loose << "('2010-01-02',25,1),(20100103,0,0)";
        QTest::newRow("a day twice")
            << loose << "('2010-01-02',25,1),('2010-01-02',0,0),('2010-01-03',0,1)";
        // SQLite orders blobs above all texts, so this row comes first in descending order.
        QTest::newRow("bytes for a date")
            << loose << "(X'323031302D30312D3031',0,0),('2010-01-02',25,1)";
        // A NULL sorts lowest, so this row is last in descending order.
        QTest::newRow("no date at all") << loose << "(NULL,0,0),('2010-01-02',25,1)";
    }

    // readJournal's days are compared one by one with SQLite's own ORDER BY date DESC over the
    // same rows. Both sides are rendered as date|level|mark, so ordering, levels and marks must
    // all agree.
    void journalInTheOrderOfItsDateTexts()
    {
        QFETCH(QString, table);
        QFETCH(QString, rows);
        StoreExecutor store;
        store.open(m_dir.filePath(QStringLiteral("bl.db")));
        store.execute(table);
        // An empty VALUES list would be a syntax error, so the empty-table case inserts nothing.
        if (!rows.isEmpty())
            store.execute(QStringLiteral("INSERT INTO stat VALUES %1;").arg(rows));
        SqliteConnection db;
        useFolder(db);
        db.connect();

        const JournalDays journal = LocalStore::readJournal(db);
        QStringList read;
        for (const JournalDay& day : journal.days)
            read << QStringLiteral("%1|%2|%3")
                        .arg(journal.dateText(day.key))
                        .arg(day.hasLevel() ? QString::number(day.level) : QString())
                        .arg(int(day.mark));
        Dataset expected;
        expected.setConnection(&db);
        expected.setSql(QStringLiteral(
            "SELECT CAST(date AS TEXT) AS d, level AS l, CASE WHEN chkbox IS NULL OR chkbox=0 "
            "THEN 0 WHEN chkbox=1 THEN 1 ELSE 2 END AS m FROM stat ORDER BY date DESC;"));
        expected.open();
        QStringList ordered;
        for (expected.first(); !expected.eof(); expected.next())
            ordered << QStringLiteral("%1|%2|%3")
                           .arg(expected.fieldText(QStringLiteral("d")),
                                expected.fieldText(QStringLiteral("l")),
                                expected.fieldText(QStringLiteral("m")));
        // Both lists are empty for an empty table, so that case checks that readJournal copes with
        // no rows.
        QCOMPARE(read, ordered);
    }

private:
    // The read connection names bl.db in the test's folder, as the window's does.
    void useFolder(SqliteConnection& db) const
    {
        // The trailing slash makes folder and name join into m_dir's path plus /bl.db, which is
        // the form the missing-file details quote.
        db.setDefaultFolder(m_dir.path() + QLatin1Char('/'));
        db.setDatabaseName(QStringLiteral("bl.db"));
    }

    // Removed with the test object. init deletes only bl.db inside it.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
