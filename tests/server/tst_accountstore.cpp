// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "postgrescluster.h"
#include "server/accounts/postgres/pgaccountstore.h"
#include "server/accounts/sqlite/sqliteaccountstore.h"
#include "server/accounts/sqlite/sqlitecheckpointer.h"
#include "skiporfail.h"
#include "testdb.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Two distinct 32-digit hexadecimal keys. kKey is the account most cases create. kOther is either
// a second account that must be left alone or one that was never created.
const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kOther = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// A fixed moment that includes a time of day, so a store that kept only the date would fail the
// exact comparison in createsOnceAndKeepsWhatItHas.
QDateTime birthday()
{
    return QDateTime(QDate(1970, 5, 6), QTime(7, 30, 0));
}

// Builds count consecutive days from first, oldest first, all at one level. For example,
// days(2020-03-01, 3, 90) gives 03-01, 03-02 and 03-03, each at 90.
QList<Wire::DayLevel> days(const QDate& first, int count, int level)
{
    QList<Wire::DayLevel> list;
    for (int i = 0; i < count; ++i)
        list.append({first.addDays(i), level});
    return list;
}

} // namespace

// Every case runs on both stores: the SQLite file and a real PostgreSQL.
class TestAccountStore : public QObject
{
    Q_OBJECT

    bool onPostgres() const { return m_uri.isEmpty() == false; }

    // Each call opens a new store: on the PostgreSQL row by the URI of the case's own database,
    // otherwise on the SQLite file in the case's folder. This gives every thread in
    // writersOnSeveralThreads a connection of its own.
    std::unique_ptr<AccountStore> open()
    {
        if (onPostgres())
            return std::make_unique<PgAccountStore>(m_uri.toUtf8());
        return std::make_unique<SqliteAccountStore>(m_path);
    }

    // A query past the store, on the database it writes.
    QStringList rows(const QString& sql)
    {
        // Columns come back joined by '|', as the expected "2021-07-09|100" in
        // judgementReplacesTheJournal shows.
        if (onPostgres())
            return m_cluster.rows(m_database, sql);
        return TestDb(m_path).rows(sql);
    }
    // The first row, or an empty string when the query returns none.
    QString scalar(const QString& sql) { return rows(sql).value(0); }
    void exec(const QString& sql)
    {
        if (onPostgres())
            m_cluster.rows(m_database, sql);
        else
            TestDb(m_path).exec(sql);
    }

private slots:
    // Global data: every case runs once per row, and init reads the row with QFETCH_GLOBAL.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }

    void initTestCase()
    {
        // A cluster that does not start only warns, so the SQLite rows still run; init then skips
        // or fails each PostgreSQL row on the stored error.
        if (!m_cluster.start())
            qWarning("PostgreSQL cases will be skipped: %s", qPrintable(m_cluster.error()));
    }

    void init()
    {
        QFETCH_GLOBAL(bool, postgres);
        // Cleared first so that onPostgres() is false on the SQLite row, whatever the previous
        // case set.
        m_uri.clear();
        // emplace drops the previous folder, so each SQLite case starts without a database file.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("server.db"));
        if (postgres) {
            if (!m_cluster.error().isEmpty())
                SKIP_OR_FAIL(qPrintable(m_cluster.error()));
            // Each PostgreSQL case gets a database of its own (case1, case2 and so on), so no rows
            // carry over between cases.
            m_database = QStringLiteral("case%1").arg(++m_cases);
            m_uri = m_cluster.createDatabase(m_database);
            // As the owner does once; the stores then only check.
            try {
                // A failed migration fails the case here, rather than making every later store
                // call throw.
                PgAccountStore(m_uri.toUtf8()).connect(PgAccountStore::Schema::Migrate);
            } catch (const AppError& error) {
                QFAIL(qPrintable(error.message()));
            }
        }
    }

    // A second creation with the same key returns false and keeps the first birthday. A new
    // account has compatible 0, no period and an empty journal, and an unknown key gives no
    // record.
    void createsOnceAndKeepsWhatItHas()
    {
        const auto store = open();
        QVERIFY(store->createAccount(kKey, birthday()));
        QVERIFY(!store->createAccount(kKey, QDateTime(QDate(1990, 1, 1), QTime(0, 0))));
        const std::optional<AccountRecord> record = store->account(kKey, true);
        QVERIFY(record);
        QCOMPARE(record->birthday, birthday());
        QCOMPARE(record->compatible, 0);
        QVERIFY(!record->period);
        QVERIFY(record->journal.isEmpty());
        QVERIFY(!store->account(kOther, true));
    }

    void judgementReplacesTheJournal()
    {
        const auto store = open();
        QVERIFY(store->createAccount(kKey, birthday()));
        QVERIFY(store->storeJudgement(kKey, days(QDate(2020, 3, 1), 3, 90), 71, 27.5));
        // Sent newest first, kept oldest first.
        QList<Wire::DayLevel> second = days(QDate(2021, 7, 9), 3, 100);
        // The middle day gets level 0, so from 2021-07-09 the levels are 100, 0, 100; reversing
        // the list sends 07-11 first.
        second[1].level = 0;
        std::reverse(second.begin(), second.end());
        // The three days of 2020-03 must be dropped, not merged: the comparisons below hold only
        // the 2021 days.
        QVERIFY(store->storeJudgement(kKey, second, 12, 33.123456789012345));
        const std::optional<AccountRecord> record = store->account(kKey, true);
        QVERIFY(record);
        QCOMPARE(record->compatible, 12);
        // Compared exactly to sixteen significant digits, so the period must be kept as a full
        // double.
        QCOMPARE(record->period.value_or(0), 33.123456789012345);
        std::reverse(second.begin(), second.end());
        QCOMPARE(record->journal, second);
        // With false, the record comes without its journal even though one is stored.
        QCOMPARE(store->account(kKey, false)->journal, QList<Wire::DayLevel>());
        // The journal reads as rows of days to anyone who looks inside.
        QCOMPARE(rows(QStringLiteral("SELECT date, level FROM journal ORDER BY date")),
                 QStringList({QStringLiteral("2021-07-09|100"), QStringLiteral("2021-07-10|0"),
                              QStringLiteral("2021-07-11|100")}));
    }

    void judgementOfAVanishedAccountWritesNothing()
    {
        const auto store = open();
        // A key that was never created: storeJudgement returns false and writes no row into either
        // table.
        QVERIFY(!store->storeJudgement(kKey, days(QDate(2020, 3, 1), 3, 90), 71, 27.5));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM journal")), QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM account")), QStringLiteral("0"));
    }

    void deletionRemovesAccountAndJournalOnly()
    {
        const auto store = open();
        for (const QString& key : {kKey, kOther}) {
            QVERIFY(store->createAccount(key, birthday()));
            QVERIFY(store->storeJudgement(key, days(QDate(2020, 3, 1), 4, 80), 50, 30));
        }
        // Both accounts now hold four days at level 80, and only kKey's account and rows may go.
        store->deleteAccount(kKey);
        store->deleteAccount(kKey); // unknown by now: nothing happens
        QVERIFY(!store->account(kKey, true));
        QCOMPARE(store->account(kOther, true)->journal.size(), 4);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM journal WHERE uid='%1'").arg(kKey)),
                 QStringLiteral("0"));
    }

    void valuesAreBoundNotSpliced()
    {
        // Holds a quote, a semicolon, an SQL comment and a double quote; spliced into a statement
        // it would break it or drop a table. It must be read back as exactly this text.
        const QString hostile = QStringLiteral("x'); DROP TABLE account; --\"");
        const auto store = open();
        QVERIFY(store->createAccount(hostile, birthday()));
        QVERIFY(store->storeJudgement(hostile, days(QDate(2020, 1, 1), 2, 0), 0, 20));
        QCOMPARE(store->account(hostile, true)->journal.size(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT uid FROM account")), hostile);
    }

    // One connection per thread, all writing at once: every write is kept.
    void writersOnSeveralThreads()
    {
        // kKey exists before the threads start, so each round's read of it meets a row while
        // others write; the result of this creation is not checked.
        open()->createAccount(kKey, birthday());
        constexpr int kThreads = 4;
        constexpr int kRounds = 40;
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        for (int n = 0; n < kThreads; ++n) {
            threads.emplace_back([&, n] {
                try {
                    const auto store = open();
                    // Each thread writes its own account: n padded with zeros to 32 digits.
                    const QString key = QStringLiteral("%1").arg(n, 32, 10, QLatin1Char('0'));
                    store->createAccount(key, birthday());
                    for (int round = 0; round < kRounds; ++round) {
                        // Round r stores 50 + r days at level n, each judgement replacing the
                        // previous one.
                        store->storeJudgement(key, days(QDate(2000, 1, 1), 50 + round, n), round,
                                              25);
                        store->account(kKey, true);
                    }
                } catch (const AppError&) {
                    // Any AppError on any thread is counted and fails the case after the joins.
                    ++failures;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        // Only each key's last judgement remains: 50 + 39 = 89 days, so 4 × 89 = 356 rows, and
        // kKey has none.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM journal")),
                 QString::number(kThreads * (50 + kRounds - 1)));
    }

    // A later server may change the layout; this one must not write into it.
    void newerSchemaIsRefused()
    {
        open()->createAccount(kKey, birthday());
        // The layout version is raised behind the store's back: in selvane_schema on PostgreSQL,
        // SQLite's user_version otherwise.
        exec(onPostgres() ? QStringLiteral("UPDATE selvane_schema SET version=2")
                          : QStringLiteral("PRAGMA user_version=2"));
        // The try spans open() and the first call, so the refusal naming version 2 may come from
        // either.
        try {
            const auto store = open();
            store->account(kKey, false);
            QFAIL("opened");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("version 2")),
                     qPrintable(error.message()));
        }
    }

    void damagedJournalIsReported()
    {
        const auto store = open();
        QVERIFY(store->createAccount(kKey, birthday()));
        // Writes the impossible day 2020-02-30 straight into the account row. Reading without the
        // journal still succeeds; reading with it must throw.
        exec(QStringLiteral("UPDATE account SET journal='{\"2020-02-30\":5}'"));
        QVERIFY(store->account(kKey, false));
        QVERIFY_THROWS_EXCEPTION(AppError, store->account(kKey, true));
    }

    void unusableFilesAreReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // A path whose folder does not exist, and a 2,300-byte text file that is not a database.
        QTest::newRow("missing folder")
            << QStringLiteral("no/such/folder/server.db") << QByteArray();
        QTest::newRow("not a database")
            << QStringLiteral("text.db") << QByteArray("plain text, not SQLite\n").repeated(100);
    }
    void unusableFilesAreReported()
    {
        if (onPostgres())
            QSKIP("a SQLite file only");
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = m_dir->filePath(name);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        try {
            SqliteAccountStore store(path);
            QFAIL("opened");
        } catch (const AppError& error) {
            QVERIFY2(!error.message().isEmpty(), qPrintable(error.message()));
        }
        // The unusable file must be left byte for byte as it was, so the refusal cannot have
        // overwritten it.
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    // A file of the first server version, with a row per journal day, is
    // carried over when the server opens it.
    void firstVersionFileIsCarriedOver()
    {
        if (onPostgres())
            QSKIP("SQLite files only");
        // Lays out the first version's tables by hand, leaving user_version at SQLite's default 0.
        // kKey's rows go in newest first; kOther gets none.
        TestDb(m_path).exec(
            QStringLiteral(
                "CREATE TABLE account (uid TEXT PRIMARY KEY NOT NULL, birthday TEXT NOT NULL,"
                " compatible INTEGER NOT NULL DEFAULT 0, period REAL, updated TEXT NOT NULL);"
                "CREATE TABLE journal (uid TEXT NOT NULL, date TEXT NOT NULL,"
                " level INTEGER NOT NULL, PRIMARY KEY (uid, date)) WITHOUT ROWID;"
                "INSERT INTO account VALUES ('%1', '1970-05-06 07:30:00', 64, 29.5, 'x'),"
                " ('%2', '1970-05-06 07:30:00', 0, NULL, 'x');"
                "INSERT INTO journal VALUES ('%1', '2020-03-02', 7), ('%1', '2020-03-01', 100);")
                .arg(kKey, kOther));
        SqliteAccountStore store(m_path);
        const std::optional<AccountRecord> record = store.account(kKey, true);
        QVERIFY(record);
        QCOMPARE(record->compatible, 64);
        QCOMPARE(record->period.value_or(0), 29.5);
        // Read back oldest first although inserted in the other order.
        QCOMPARE(record->journal,
                 QList<Wire::DayLevel>({{QDate(2020, 3, 1), 100}, {QDate(2020, 3, 2), 7}}));
        QCOMPARE(store.account(kOther, true)->journal, QList<Wire::DayLevel>());
        // Opening the file raised the version from 0 to 1.
        QCOMPARE(scalar(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
    }

    // With the server's checkpointer the commits leave the log to it, and
    // it copies the log back into the file on its own thread.
    void checkpointerCopiesTheLogBack()
    {
        if (onPostgres())
            QSKIP("SQLite files only");
        std::timed_mutex gate;
        // The temporary store is destroyed at once, leaving the file in place before the
        // checkpointer opens it.
        SqliteAccountStore{m_path}; // creates the file, as the server does first
        SqliteCheckpointer checkpointer(m_path);
        SqliteAccountStore store(m_path, &gate, &checkpointer);
        QVERIFY(store.createAccount(kKey, birthday()));
        // Journals of 36,500 days fill the log past its threshold in a few
        // commits.
        for (int round = 0; round < 8; ++round)
            QVERIFY(store.storeJudgement(kKey, days(QDate(1920, 1, 1), 36500, round), round, 30));
        // Waits up to ten seconds for the checkpointer's thread to copy at least once.
        QTRY_VERIFY_WITH_TIMEOUT(checkpointer.checkpoints() > 0, 10000);
        // Until then the journals are in the log alone, not in the file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_path).size() > 500 * 1024, 10000);
        QCOMPARE(store.account(kKey, true)->journal.size(), 36500);
    }

    // The database goes away under an open store and comes back: calls fail
    // with a reason meanwhile, and the first call after works again.
    void lostDatabaseIsReconnected()
    {
        if (!onPostgres())
            QSKIP("PostgreSQL only");
        const auto store = open();
        QVERIFY(store->createAccount(kKey, birthday()));
        // With the cluster stopped under the open store, the next call must throw with PostgreSQL
        // in its message.
        QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.error()));
        try {
            store->account(kKey, false);
            QFAIL("answered without a database");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("PostgreSQL")),
                     qPrintable(error.message()));
        }
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        // The first call after the restart succeeds on the same store object.
        QVERIFY(store->account(kKey, false));
        // A restart between two calls costs no failure at all.
        QVERIFY2(m_cluster.stop() && m_cluster.start(), qPrintable(m_cluster.error()));
        QVERIFY(store->storeJudgement(kKey, days(QDate(2020, 1, 1), 2, 60), 5, 21));
        QCOMPARE(store->account(kKey, true)->journal.size(), 2);
    }

    void unreachableDatabaseIsReported()
    {
        if (!onPostgres())
            QSKIP("PostgreSQL only");
        // A free port is taken from a listener and then closed, so nothing listens there and the
        // connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        PgAccountStore store(
            QStringLiteral("postgresql://postgres@127.0.0.1:%1/none").arg(port).toUtf8());
        try {
            store.account(kKey, false);
            QFAIL("answered without a database");
        } catch (const AppError& error) {
            // The message must start with this exact prefix, not merely mention PostgreSQL.
            QVERIFY2(error.message().startsWith(QStringLiteral("cannot connect to PostgreSQL: ")),
                     qPrintable(error.message()));
        }
    }

private:
    PostgresCluster m_cluster;
    // Counts PostgreSQL cases to name each one's database.
    int m_cases = 0;
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
    QString m_database;
    // Empty on the SQLite row; onPostgres() tests exactly this.
    QString m_uri;
};

QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_accountstore.moc"
