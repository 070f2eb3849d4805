// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/accounts/accountstore.h"
#include "sqlite/sqlitedatabase.h"
#include "sqlite/sqlitestatement.h"

#include <mutex>

class SqliteCheckpointer;
struct sqlite3_stmt;

// The account store in one SQLite file, in WAL mode so that readers never
// wait for a writer. Each worker thread opens a store of its own: a
// connection is never shared between threads.
class SqliteAccountStore : public AccountStore
{
public:
    // Opens (creating when missing) the file and its tables; throws AppError.
    // Stores of one process that share a write gate take turns writing
    // without sleeping; other processes are waited for by the busy time-out.
    // With a checkpointer, the log is copied back on its thread instead of in
    // the commit that fills it.
    explicit SqliteAccountStore(const QString& path, std::mutex* writeGate = nullptr,
                                SqliteCheckpointer* checkpointer = nullptr);
    ~SqliteAccountStore() override;
    SqliteAccountStore(const SqliteAccountStore&) = delete;
    SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

    std::optional<AccountRecord> account(const QString& uid, bool withJournal) override;
    bool createAccount(const QString& uid, const QDateTime& birthday) override;
    void deleteAccount(const QString& uid) override;
    bool storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal, int compatible,
                        double period) override;
    void probe(std::chrono::milliseconds within) override;
    // The layout's version a store leaves its file at.
    static int schemaVersion();

private:
    std::unique_lock<std::mutex> writeTurn();
    void prepareSchema();
    int integer(const char* sql);
    void execute(const char* sql);
    SqliteStatement& prepared(SqliteStatement& statement, const char* sql);
    void step(sqlite3_stmt* stmt, const char* sql);
    [[noreturn]] void fail(const char* sql);

    std::mutex* m_writeGate = nullptr;
    SqliteDatabase m_db;
    SqliteStatement m_selectAccount;
    SqliteStatement m_selectWithJournal;
    SqliteStatement m_insertAccount;
    SqliteStatement m_deleteAccount;
    SqliteStatement m_updateAccount;
};
