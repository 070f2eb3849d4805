// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "sqlite/sqlitedatabase.h"
#include "sqlite/sqlitestatement.h"
#include "sqlite/sqlitetransaction.h"

#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// Builds the message a SqliteTransaction throws when a statement is refused; tests compare its
// exact text, such as refused "COMMIT": database is locked.
QString refused(const QString& statement, const QString& reason)
{
    return QStringLiteral("refused \"%1\": %2").arg(statement, reason);
}

} // namespace

// The SQLite layer itself: why an open failed, the transaction guard on
// every way out of its scope, and a statement's use letting go of its read.
// Two connections to one file in rollback-journal mode, neither waiting for
// the other, show who holds which lock.
class TestSqlite : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void openFailureSaysWhy_data();
    void openFailureSaysWhy();
    void uncommittedTransactionRollsBack();
    void failedCommitStillRollsBack();
    void refusedBeginLeavesTheOpenTransaction();
    void immediateTakesTheWriteLockAtOnce_data();
    void immediateTakesTheWriteLockAtOnce();
    void endedUseReleasesTheRead();

private:
    SqliteDatabase connect() const;
    static int rows(SqliteDatabase& db);

    QTemporaryDir m_dir;
    QString m_path;
};

void TestSqlite::init()
{
    QVERIFY(m_dir.isValid());
    // One file per test function, named after it and removed first so a file from an earlier run
    // carries no rows over; each test then starts with two rows in t.
    m_path = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
    QFile::remove(m_path);
    SqliteDatabase db = connect();
    QVERIFY(db.exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2);"));
}

// Opens read-write, creating the file if needed; a failure ends the whole run, since no test can
// go on without a connection.
SqliteDatabase TestSqlite::connect() const
{
    SqliteDatabase db;
    if (!db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        qFatal("cannot open %s", qPrintable(db.errorMessage()));
    return db;
}

// Counts rows through this connection, so rows of its own open transaction are seen; -1 on a
// failed prepare or step makes any count comparison fail.
int TestSqlite::rows(SqliteDatabase& db)
{
    SqliteStatement count;
    if (count.prepare(db.get(), QStringLiteral("SELECT count(*) FROM t")) != SQLITE_OK ||
        sqlite3_step(count.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(count.get(), 0);
}

void TestSqlite::openFailureSaysWhy_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("flags");
    // Three different causes that SQLite reports with one message.
    QTest::newRow("missing folder")
        << "missing/x.db" << (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QTest::newRow("missing file, not created") << "none.db" << int(SQLITE_OPEN_READWRITE);
    QTest::newRow("a folder") << "." << (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void TestSqlite::openFailureSaysWhy()
{
    QFETCH(QString, file);
    QFETCH(int, flags);
    // The failure also closes the connection that was open before it.
    SqliteDatabase db = connect();
    QVERIFY(!db.open(m_dir.filePath(file), flags));
    // The connection is closed after the failed open, so it reads false and refuses statements.
    QVERIFY(!db);
    QCOMPARE(db.errorMessage(), QStringLiteral("unable to open database file"));
    QVERIFY(!db.exec("SELECT 1"));
}

void TestSqlite::uncommittedTransactionRollsBack()
{
    SqliteDatabase db = connect();
    {
        SqliteTransaction write(db, SqliteTransaction::Kind::Immediate, refused);
        QVERIFY(db.exec("INSERT INTO t VALUES (3)"));
        // The insert is visible on its own connection before the guard ends.
        QCOMPARE(rows(db), 3);
    }
    // Leaving the scope without commit rolled the row back, and autocommit shows no transaction is
    // left open.
    QCOMPARE(rows(db), 2);
    QVERIFY(sqlite3_get_autocommit(db.get()));
    {
        SqliteTransaction write(db, SqliteTransaction::Kind::Deferred, refused);
        QVERIFY(db.exec("INSERT INTO t VALUES (3)"));
        write.commit();
    }
    QCOMPARE(rows(db), 3);
}

void TestSqlite::failedCommitStillRollsBack()
{
    SqliteDatabase db = connect();
    SqliteDatabase reader = connect();
    // A read in progress on the other connection keeps the commit from
    // writing the file.
    SqliteStatement read;
    // Stepping once without reset keeps the read active, holding its lock on the file.
    QCOMPARE(read.prepare(reader.get(), QStringLiteral("SELECT x FROM t")), SQLITE_OK);
    QCOMPARE(sqlite3_step(read.get()), SQLITE_ROW);
    {
        SqliteTransaction write(db, SqliteTransaction::Kind::Immediate, refused);
        QVERIFY(db.exec("INSERT INTO t VALUES (3)"));
        try {
            write.commit();
            QFAIL("the commit went through under a reader");
        } catch (const AppError& error) {
            // commit throws with SQLite's reason for refusing COMMIT.
            QCOMPARE(error.message(), QStringLiteral("refused \"COMMIT\": database is locked"));
        }
    }
    // With the read ended: the guard already rolled back on leaving scope, so there is no
    // transaction, still two rows, and a new write transaction can begin and commit.
    sqlite3_reset(read.get());
    QVERIFY(sqlite3_get_autocommit(db.get()));
    QCOMPARE(rows(db), 2);
    SqliteTransaction next(db, SqliteTransaction::Kind::Immediate, refused);
    next.commit();
}

void TestSqlite::refusedBeginLeavesTheOpenTransaction()
{
    SqliteDatabase db = connect();
    SqliteTransaction outer(db, SqliteTransaction::Kind::Deferred, refused);
    QVERIFY(db.exec("INSERT INTO t VALUES (3)"));
    try {
        // The constructor throws, so inner is never made and its destructor never runs.
        SqliteTransaction inner(db, SqliteTransaction::Kind::Immediate, refused);
        QFAIL("a transaction began inside another");
    } catch (const AppError& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("refused \"BEGIN IMMEDIATE\": cannot start a transaction "
                                "within a transaction"));
    }
    // The guard that never began rolls nothing back.
    outer.commit();
    // The outer transaction and its row are untouched by the refused BEGIN.
    QCOMPARE(rows(db), 3);
}

void TestSqlite::immediateTakesTheWriteLockAtOnce_data()
{
    QTest::addColumn<SqliteTransaction::Kind>("kind");
    QTest::addColumn<bool>("otherWrites");
    // A deferred transaction takes no lock until its first statement, so the other connection
    // writes; an immediate one holds the write lock at once, and the other fails without waiting.
    QTest::newRow("deferred") << SqliteTransaction::Kind::Deferred << true;
    QTest::newRow("immediate") << SqliteTransaction::Kind::Immediate << false;
}

void TestSqlite::immediateTakesTheWriteLockAtOnce()
{
    QFETCH(SqliteTransaction::Kind, kind);
    QFETCH(bool, otherWrites);
    SqliteDatabase db = connect();
    SqliteDatabase other = connect();
    SqliteTransaction transaction(db, kind, refused);
    QCOMPARE(other.exec("INSERT INTO t VALUES (3)"), otherWrites);
    if (!otherWrites)
        QCOMPARE(other.errorMessage(), QStringLiteral("database is locked"));
}

void TestSqlite::endedUseReleasesTheRead()
{
    SqliteDatabase db = connect();
    SqliteDatabase writer = connect();
    SqliteStatement select;
    QCOMPARE(select.prepare(db.get(), QStringLiteral("SELECT x, ? FROM t")), SQLITE_OK);
    {
        // While use lives, the stepped statement keeps its read, so the writer is refused.
        SqliteStatementUse use(select);
        select.bind({QStringLiteral("kept")});
        QCOMPARE(sqlite3_step(use.get()), SQLITE_ROW);
        QVERIFY(!writer.exec("INSERT INTO t VALUES (3)"));
    }
    // Ending use let the read go, so the same insert now succeeds.
    QVERIFY2(writer.exec("INSERT INTO t VALUES (3)"), qPrintable(writer.errorMessage()));
    // Ending use also cleared the bound text: the parameter now expands to NULL.
    QCOMPARE(select.expandedText(QString()), QStringLiteral("SELECT x, NULL FROM t"));
}

QTEST_GUILESS_MAIN(TestSqlite)
#include "tst_sqlite.moc"
