// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "store/schema.h"
#include "store/storeexecutor.h"
#include "testdb.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <thread>

namespace {

// Reads one value straight from the file, past the program's own layers.
QString scalar(const QString& path, const QString& sql)
{
    // A TestDb is built for each call, so no reader stays open between checks.
    return TestDb(path).scalar(sql);
}

// The technical words of a failure: the statement and SQLite's reason, kept
// in the error's details (the message itself when it has none).
QString failureOf(const std::function<void()>& action)
{
    // Returns an empty string when the action does not throw, so comparing against QString()
    // asserts success. Exceptions other than AppError pass through.
    try {
        action();
    } catch (const AppError& e) {
        return e.details().isEmpty() ? e.message() : e.details();
    }
    return QString();
}

} // namespace

class TestStoreExecutor : public QObject
{
    Q_OBJECT

private slots:
    // Both a file and a folder named bl.db are removed, since openFailsWithThePathAndReason leaves
    // a folder at that path. Each removal does nothing when the other kind is there.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("bl.db"));
        QFile::remove(m_path);
        QDir(m_path).removeRecursively();
    }

    void openCreatesTheFile()
    {
        StoreExecutor store;
        // open creates a missing file, and afterwards no transaction is open.
        store.open(m_path);
        QVERIFY(QFileInfo::exists(m_path));
        QVERIFY(store.isOpen());
        QVERIFY(!store.inTransaction());
    }

    void openFailsWithThePathAndReason()
    {
        // A folder where the file should be: SQLite cannot open it, even as root.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("bl.db")));
        StoreExecutor store;
        const QString message = failureOf([&] { store.open(m_path); });
        // The details quote the path in double quotes, followed by SQLite's reason.
        QCOMPARE(message,
                 QStringLiteral("Failed to open database \"%1\" : unable to open database file")
                     .arg(m_path));
        // After a failed open the executor counts as closed. execute then refuses with its own
        // text, which holds no statement.
        QVERIFY(!store.isOpen());
        QCOMPARE(failureOf([&] { store.execute(QStringLiteral("SELECT 1;")); }),
                 QStringLiteral("Database is not open"));
    }

    void executeErrors_data()
    {
        // Each row expects the exact details text. The syntax failure says "Error executing SQL"
        // while the constraint and rollback failures say "Error executing SQL statement". A
        // comment-only text gives "Could not prepare SQL statement". A statement that returns a
        // row is reported as a failure with neither statement nor reason.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax")
            << "SELEC 1;"
            << "Error executing SQL \"SELEC 1;\" : near \"SELEC\": syntax error";
        QTest::newRow("no statement") << "  -- nothing here"
                                      << "Could not prepare SQL statement";
        QTest::newRow("yields a row") << "SELECT 1;"
                                      << "Error executing SQL statement";
        QTest::newRow("constraint") << "INSERT INTO t VALUES (1);"
                                    << "Error executing SQL statement \"INSERT INTO t VALUES "
                                       "(1);\" : UNIQUE constraint failed: t.k";
        QTest::newRow("rollback without transaction")
            << "ROLLBACK;"
            << "Error executing SQL statement \"ROLLBACK;\" : cannot rollback - no transaction is "
               "active";
    }

    void executeErrors()
    {
        QFETCH(QString, statement);
        QFETCH(QString, message);
        StoreExecutor store;
        store.open(m_path);
        // The table with its row 1 is what makes the constraint row fail.
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER primary key);"));
        store.execute(QStringLiteral("INSERT INTO t VALUES (1);"));
        QCOMPARE(failureOf([&] { store.execute(statement); }), message);
    }

    // Only the first statement of a text runs. The table exists, so the count query works. It
    // finds 0 rows, because the insert was never run and the trailing garbage raised no error.
    void onlyTheFirstStatementRuns()
    {
        StoreExecutor store;
        store.open(m_path);
        store.execute(
            QStringLiteral("CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (1); garbage"));
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
    }

    // Values are bound, not spliced into the text. The text with a quote and a DROP is stored
    // exactly as given, and stat survives. The "75" bound as text lands in level as an integer
    // through its NUMERIC affinity.
    void boundParametersAreStoredAsGiven()
    {
        StoreExecutor store;
        store.open(m_path);
        Schema::createMissingTables(store);
        const QString hostile = QStringLiteral("2012-04-28\"); DROP TABLE stat; --");
        store.execute(QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES (?, ?, 0);"),
                      {hostile, QStringLiteral("75")});
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT date FROM stat")), hostile);
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT typeof(level) FROM stat")),
                 QStringLiteral("integer"));
    }

    void transactions()
    {
        StoreExecutor store;
        store.open(m_path);
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER);"));
        store.begin();
        QVERIFY(store.inTransaction());
        // A second begin is refused by the executor itself while its flag is set.
        QCOMPARE(failureOf([&] { store.begin(); }), QStringLiteral("Transaction already open"));
        store.execute(QStringLiteral("INSERT INTO t VALUES (1);"));
        store.rollback();
        QVERIFY(!store.inTransaction());
        store.begin();
        store.execute(QStringLiteral("INSERT INTO t VALUES (2);"));
        store.commit();
        QVERIFY(!store.inTransaction());
        // The rollback dropped the 1 and the commit kept the 2, so the file holds only "2".
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT group_concat(k) FROM t")),
                 QStringLiteral("2"));
    }

    void failedEndKeepsTheFlagWhileSQLiteStillHoldsTheTransaction()
    {
        StoreExecutor store;
        store.open(m_path);
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER);"));

        // SQLite ended the transaction behind the flag's back: the failing
        // rollback clears it, so the next write can begin.
        store.begin();
        // A raw ROLLBACK through execute ends SQLite's transaction while the executor's flag still
        // says open.
        store.execute(QStringLiteral("ROLLBACK;"));
        QVERIFY(!failureOf([&] { store.rollback(); }).isEmpty());
        QVERIFY(!store.inTransaction());
        store.begin();

        // A commit refused while another connection reads keeps the transaction open.
        store.setBusyTimeout(50);
        store.execute(QStringLiteral("INSERT INTO t VALUES (1);"));
        StoreExecutor reader;
        reader.open(m_path);
        reader.execute(QStringLiteral("BEGIN;"));
        // The reader's deferred BEGIN takes no lock until it reads. The SELECT's row is reported
        // as a failure, but the read happened, so the reader holds its read lock until its
        // ROLLBACK, and the store's commit cannot write.
        QCOMPARE(failureOf([&] { reader.execute(QStringLiteral("SELECT count(*) FROM t;")); }),
                 QStringLiteral("Error executing SQL statement"));
        QVERIFY(!failureOf([&] { store.commit(); }).isEmpty());
        // The flag stays set because SQLite still holds the transaction. Once the reader lets go,
        // the second commit succeeds and the row lands.
        QVERIFY(store.inTransaction());
        reader.execute(QStringLiteral("ROLLBACK;"));
        store.commit();
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
    }

    void closeRollsBackAnOpenTransaction()
    {
        StoreExecutor store;
        store.open(m_path);
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER);"));
        store.begin();
        store.execute(QStringLiteral("INSERT INTO t VALUES (1);"));
        store.close();
        QVERIFY(!store.isOpen());
        // close rolled back the open transaction, so the insert is gone and the count is 0.
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
    }

    void lockedFileFailsAfterItsWaitAndRecovers()
    {
        StoreExecutor store;
        store.open(m_path);
        store.setBusyTimeout(50);
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER);"));
        StoreExecutor other;
        other.open(m_path);
        // other's exclusive transaction locks the file for every other connection until its
        // ROLLBACK.
        other.execute(QStringLiteral("BEGIN EXCLUSIVE;"));

        // A write takes the write lock as it begins: the begin is what waits and fails.
        const QString message = failureOf([&] { store.begin(); });
        QVERIFY2(message.endsWith(QStringLiteral(": database is locked")), qPrintable(message));
        // A failed begin leaves the flag clear. Once the lock is gone, a fresh begin, insert and
        // commit go through.
        QVERIFY(!store.inTransaction());

        other.execute(QStringLiteral("ROLLBACK;"));
        store.begin();
        store.execute(QStringLiteral("INSERT INTO t VALUES (1);"));
        store.commit();
    }

    // The message shows the statement as the user's data made it, values in place.
    void errorsShowTheBoundValues_data()
    {
        // In each message the bound values appear inlined: texts in single quotes, numbers bare.
        // The locked row fails on the lock, the constraint row on key 1, which setup inserted.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        QTest::newRow("locked")
            << "DELETE FROM t WHERE d=?;" << QVariantList{QStringLiteral("2010-01-04")} << true
            << "Error executing SQL statement \"DELETE FROM t WHERE d='2010-01-04';\" : "
               "database is locked";
        QTest::newRow("constraint")
            << "INSERT INTO t VALUES (?, ?);" << QVariantList{1, QStringLiteral("x")} << false
            << "Error executing SQL statement \"INSERT INTO t VALUES (1, 'x');\" : UNIQUE "
               "constraint failed: t.k";
    }

    void errorsShowTheBoundValues()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, values);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        StoreExecutor store;
        store.open(m_path);
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER primary key, d VARCHAR);"));
        store.execute(QStringLiteral("INSERT INTO t VALUES (1, '2010-01-04');"));
        store.setBusyTimeout(50);
        StoreExecutor other;
        other.open(m_path);
        // Only the locked row takes the exclusive lock. Otherwise other stays open but holds
        // nothing.
        if (locked)
            other.execute(QStringLiteral("BEGIN EXCLUSIVE;"));
        QCOMPARE(failureOf([&] { store.execute(statement, values); }), message);
    }

    // The user reads what happened and what to do, never a statement or
    // SQLite's English; those stay in the details.
    void failuresAreToldInRussian_data()
    {
        // situation picks how the write is made to fail. said is a piece of the user message, and
        // details a piece of the technical text. For a closed store the details are the executor's
        // own words, not SQLite's.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("details");
        QTest::newRow("full") << "full"
                              << "На диске нет места"
                              << "database or disk is full";
        QTest::newRow("another writer") << "locked"
                                        << "записывает другая копия программы"
                                        << "database is locked";
        QTest::newRow("read-only") << "readonly"
                                   << "Нет права записи"
                                   << "attempt to write a readonly database";
        QTest::newRow("constraint") << "constraint"
                                    << "такой день уже есть"
                                    << "UNIQUE constraint failed: t.k";
        QTest::newRow("not open") << "closed"
                                  << "Файл журнала не открыт"
                                  << "Database is not open";
    }

    void failuresAreToldInRussian()
    {
        QFETCH(QString, situation);
        QFETCH(QString, said);
        QFETCH(QString, details);
        StoreExecutor store;
        store.open(m_path);
        store.setBusyTimeout(50);
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER primary key, d VARCHAR);"));
        store.execute(QStringLiteral("INSERT INTO t VALUES (1, 'x');"));
        StoreExecutor other;
        other.open(m_path);
        // A row larger than a page: it needs a new one.
        QVariantList values{2, QString(5000, u'x')};
        if (situation == QLatin1String("full")) {
            // Capping the file at its present page count leaves no room for the new page the
            // 5000-character row needs, so the insert fails as a full disk.
            const QString pages = scalar(m_path, QStringLiteral("PRAGMA page_count;"));
            // The pragma answers with the new limit, a row the executor
            // refuses; the limit is set all the same.
            failureOf(
                [&] { store.execute(QStringLiteral("PRAGMA max_page_count=%1;").arg(pages)); });
        } else if (situation == QLatin1String("locked")) {
            other.execute(QStringLiteral("BEGIN EXCLUSIVE;"));
        } else if (situation == QLatin1String("readonly")) {
            // query_only makes this connection refuse any write with SQLite's read-only error.
            store.execute(QStringLiteral("PRAGMA query_only=1;"));
        } else if (situation == QLatin1String("constraint")) {
            // Key 1 already exists, so the insert breaks the UNIQUE constraint.
            values = {1, QStringLiteral("y")};
        } else {
            // With the store closed, begin itself throws.
            store.close();
        }
        // If nothing throws, QFAIL ends the test before the checks read this empty error.
        AppError failure(QString{});
        try {
            store.begin();
            store.execute(QStringLiteral("INSERT INTO t VALUES (?, ?);"), values);
            store.commit();
            QFAIL("the write was not refused");
        } catch (const AppError& e) {
            failure = e;
        }
        QVERIFY2(failure.message().contains(said), qPrintable(failure.message()));
        // No run of three or more Latin letters may appear. This keeps the statement and SQLite's
        // English out of the user message.
        QVERIFY2(!failure.message().contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                 qPrintable(failure.message()));
        QVERIFY2(failure.details().contains(details), qPrintable(failure.details()));
        if (situation == QLatin1String("locked"))
            other.execute(QStringLiteral("ROLLBACK;"));
        // A failure after begin can leave the transaction open, so it is rolled back before the
        // count. The count of 1 shows the refused write left the file unchanged.
        if (store.inTransaction())
            failureOf([&] { store.rollback(); });
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
    }

    // A second writer, another copy of the program, waits while the first
    // finishes its transaction rather than fail.
    void aWriterWaitsForAnother()
    {
        // No setBusyTimeout here: the executor's default wait must outlast the thread's 200 ms
        // sleep for the write to succeed.
        StoreExecutor store;
        store.open(m_path);
        store.execute(QStringLiteral("CREATE TABLE t (k INTEGER);"));
        StoreExecutor other;
        other.open(m_path);
        other.begin();
        other.execute(QStringLiteral("INSERT INTO t VALUES (1);"));
        // The thread shares other by reference. join comes before the checks, so the commit has
        // finished when they run.
        std::thread first([&] {
            QThread::msleep(200);
            other.commit();
        });
        // Whenever the thread gets to run, the store's own write comes after it.
        const QString failure = failureOf([&] {
            store.begin();
            store.execute(QStringLiteral("INSERT INTO t VALUES (2);"));
            store.commit();
        });
        first.join();
        QCOMPARE(failure, QString());
        // other's row is committed before the store's begin can take the lock, so 1 precedes 2.
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT group_concat(k) FROM t")),
                 QStringLiteral("1,2"));
    }

    void schemaCreatesOnlyMissingTables_data()
    {
        // existing lists the statements run before the schema. expected lists the sorted table
        // names afterwards.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty file") << QStringList{} << QStringList{"forecast", "stat", "user"};
        QTest::newRow("forecast missing")
            << QStringList{"CREATE TABLE user (x);", "CREATE TABLE stat (y);"}
            << QStringList{"forecast", "stat", "user"};
        // SQLite table names ignore case, so Stat counts as stat and is not created again. It
        // sorts first because capitals come before lowercase letters in binary order.
        QTest::newRow("Stat in other letter case")
            << QStringList{"CREATE TABLE Stat (date VARCHAR);"}
            << QStringList{"Stat", "forecast", "user"};
    }

    void schemaCreatesOnlyMissingTables()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        StoreExecutor store;
        store.open(m_path);
        for (const QString& sql : existing)
            store.execute(sql);
        Schema::createMissingTables(store);
        QCOMPARE(scalar(m_path,
                        QStringLiteral(
                            "SELECT group_concat(name) FROM "
                            "(SELECT name FROM sqlite_master WHERE type='table' ORDER BY name)")),
                 expected.join(QLatin1Char(',')));
        // An existing table is used as it is.
        if (!existing.isEmpty())
            QCOMPARE(scalar(m_path, QStringLiteral(
                                        "SELECT sql FROM sqlite_master WHERE lower(name)='stat'")),
                     existing.last().chopped(1));
    }

    void schemaStatementsAreExact()
    {
        StoreExecutor store;
        store.open(m_path);
        Schema::createMissingTables(store);
        // These are the exact texts sqlite_master stores. stat's column is spelled chkBox, the
        // spelling that conversion error messages quote.
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='user'")),
                 QStringLiteral(
                     "CREATE TABLE user (birthday VARCHAR, gender INTEGER, compatible INTEGER)"));
        QCOMPARE(
            scalar(m_path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='stat'")),
            QStringLiteral(
                "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC)"));
        QCOMPARE(
            scalar(m_path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='forecast'")),
            QStringLiteral("CREATE TABLE forecast (date VARCHAR primary key, level NUMERIC)"));
    }

private:
    QTemporaryDir m_dir;
    // init sets it to bl.db inside m_dir before each test.
    QString m_path;
};

QTEST_GUILESS_MAIN(TestStoreExecutor)
#include "tst_storeexecutor.moc"
