// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/storeexecutor.h"

#include "base/apperror.h"
#include "sqlite/sqlitestatement.h"
#include "store/storefailure.h"

#include <sqlite3.h>

StoreExecutor::~StoreExecutor()
{
    try {
        close();
    } catch (const AppError&) {
        // Closing at destruction has nobody left to tell.
    }
}

sqlite3* StoreExecutor::connection() const
{
    // A store that failed to open at start-up must never be touched later.
    if (!m_db)
        throw StoreFailure::notOpen();
    return m_db.get();
}

void StoreExecutor::open(const QString& path)
{
    close();
    m_inTransaction = false;
    if (!m_db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        throw StoreFailure::opening(path, m_db.errorCode(), m_db.errorMessage());
    // Another copy of the program writing the same journal holds its lock for
    // a moment: wait for it rather than fail at once.
    m_db.setBusyTimeout(m_busyTimeout);
    execute(QStringLiteral("PRAGMA SYNCHRONOUS=NORMAL;"));
    execute(QStringLiteral("PRAGMA temp_store = MEMORY;"));
}

void StoreExecutor::execute(const QString& statement, const QVariantList& parameters)
{
    SqliteStatement stmt;
    prepare(stmt, statement);
    run(stmt, statement, parameters);
}

void StoreExecutor::prepare(SqliteStatement& compiled, const QString& statement)
{
    sqlite3* db = connection();
    if (compiled.prepare(db, statement) != SQLITE_OK)
        throw StoreFailure::of(db, QStringLiteral("Error executing SQL"), statement);
    if (!compiled)
        throw AppError(StoreFailure::text(SQLITE_ERROR),
                       QStringLiteral("Could not prepare SQL statement"));
}

void StoreExecutor::run(SqliteStatement& compiled, const QString& statement,
                        const QVariantList& parameters)
{
    sqlite3* db = connection();
    sqlite3_reset(compiled.get());
    sqlite3_clear_bindings(compiled.get());
    compiled.bind(parameters);
    const int rc = sqlite3_step(compiled.get());
    if (rc == SQLITE_ROW)
        throw AppError(StoreFailure::text(SQLITE_ERROR),
                       QStringLiteral("Error executing SQL statement"));
    if (rc != SQLITE_DONE)
        throw StoreFailure::of(db, QStringLiteral("Error executing SQL statement"),
                               compiled.expandedText(statement));
}

bool StoreExecutor::tableExists(const QString& name)
{
    sqlite3* db = connection();
    const QString query = QStringLiteral(
        "select [sql] from sqlite_master where [type] = 'table' and lower(name) = ? ");
    SqliteStatement stmt;
    const int prepared = stmt.prepare(db, query);
    if (prepared == SQLITE_BUSY || prepared == SQLITE_LOCKED)
        throw AppError(StoreFailure::text(prepared),
                       QStringLiteral("Could not prepare SQL statement"));
    if (prepared != SQLITE_OK)
        throw StoreFailure::of(db, QStringLiteral("Error executing SQL"), query);
    stmt.bind({name.toLower()});
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw StoreFailure::of(db, QStringLiteral("Could not retrieve data"), stmt.expandedText(query));
}

void StoreExecutor::begin()
{
    if (m_inTransaction)
        throw AppError(StoreFailure::text(SQLITE_ERROR),
                       QStringLiteral("Transaction already open"));
    // The write lock at once: two writers that each began by reading could
    // only end with one of them refused, whatever the wait.
    execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION;"));
    m_inTransaction = true;
}

void StoreExecutor::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
    m_db.setBusyTimeout(milliseconds);
}

void StoreExecutor::commit()
{
    if (m_beforeCommit)
        m_beforeCommit();
    endTransaction(QStringLiteral("COMMIT;"));
}

void StoreExecutor::rollback()
{
    endTransaction(QStringLiteral("ROLLBACK;"));
}

void StoreExecutor::endTransaction(const QString& statement)
{
    try {
        execute(statement);
    } catch (const AppError&) {
        // A failed end leaves the transaction open, unless SQLite has already
        // ended it by itself (some errors roll back on their own): then a flag
        // left set would refuse every later begin.
        m_inTransaction = m_db && !sqlite3_get_autocommit(m_db.get());
        throw;
    }
    m_inTransaction = false;
}

void StoreExecutor::close()
{
    if (!m_db)
        return;
    // The connection closes even when the rollback fails; SQLite then discards
    // the open transaction itself.
    struct Closer
    {
        SqliteDatabase& db;
        ~Closer() { db.close(); }
    } closer{m_db};
    if (m_inTransaction) {
        m_inTransaction = false;
        execute(QStringLiteral("ROLLBACK;"));
    }
}
