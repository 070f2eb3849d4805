// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "sqlite/sqlitedatabase.h"

#include <QString>
#include <QVariantList>
#include <functional>

struct sqlite3;
class SqliteStatement;

// The direct statement executor: every change of bl.db goes through it, one
// short transaction at a time, on a connection of its own.
class StoreExecutor
{
public:
    StoreExecutor() = default;
    ~StoreExecutor();
    StoreExecutor(const StoreExecutor&) = delete;
    StoreExecutor& operator=(const StoreExecutor&) = delete;

    // Opens (creating when missing) the database file.
    void open(const QString& path);
    // Runs the first statement of the text to completion; values from outside
    // the program come as bound parameters ('?' placeholders).
    void execute(const QString& statement, const QVariantList& parameters = {});
    // A statement compiled once and run many times in one batch; the text is
    // what an error names.
    void prepare(SqliteStatement& compiled, const QString& statement);
    void run(SqliteStatement& compiled, const QString& statement, const QVariantList& parameters);
    bool tableExists(const QString& name);
    void begin();
    void commit();
    void rollback();
    // Rolls back an open transaction, then closes the connection.
    void close();

    bool isOpen() const { return bool(m_db); }
    // How long a statement waits for another connection's lock before it is
    // refused; kept across opens.
    void setBusyTimeout(int milliseconds);
    static constexpr int DefaultBusyTimeout = 3000;
    // Called just before each COMMIT is sent: where a test stands in for a
    // crash, to show that a write is all or nothing.
    void setBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }
    bool inTransaction() const { return m_inTransaction; }

private:
    sqlite3* connection() const;
    void endTransaction(const QString& statement);

    SqliteDatabase m_db;
    bool m_inTransaction = false;
    int m_busyTimeout = DefaultBusyTimeout;
    std::function<void()> m_beforeCommit;
};
