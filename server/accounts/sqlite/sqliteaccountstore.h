// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/accounts/accountstore.h"
#include "sqlite/sqlitedatabase.h"
#include "sqlite/sqlitestatement.h"

#include <QString>
#include <chrono>
#include <mutex>
#include <optional>
#include <sys/types.h>

class SqliteCheckpointer;
class SqliteTransaction;
struct sqlite3_stmt;

// The account store in one SQLite file, in WAL mode so that readers never
// wait for a writer. Each worker thread opens a store of its own: a
// connection is never shared between threads.
class SqliteAccountStore : public AccountStore
{
public:
    // Every wait for the database (the write gate, another process's write
    // lock) ends after this long with an AppError, well inside the time a
    // client waits for its answer.
    static constexpr std::chrono::milliseconds kDatabaseWait{5000};

    // Opens (creating when missing) the file and its tables; throws AppError.
    // Stores of one process that share a write gate take turns writing
    // without sleeping; other processes are waited for by the busy time-out.
    // With a checkpointer, the log is copied back on its thread instead of in
    // the commit that fills it.
    explicit SqliteAccountStore(const QString& path, std::timed_mutex* writeGate = nullptr,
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
    struct FileIdentity
    {
        dev_t device = 0;
        ino_t inode = 0;
    };

    using Deadline = std::chrono::steady_clock::time_point;

    static std::optional<FileIdentity> identityOf(const QString& path);
    void open(int extraFlags, Deadline deadline);
    void ready(Deadline deadline);
    std::unique_lock<std::timed_mutex> writeTurn();
    std::unique_lock<std::timed_mutex> gateTurn(Deadline deadline);
    void checkFileBeforeWrite(Deadline deadline);
    void beginWrite(std::optional<SqliteTransaction>& write);
    void prepareSchema(Deadline deadline);
    int integer(const char* sql);
    void execute(const char* sql);
    SqliteStatement& prepared(SqliteStatement& statement, const char* sql);
    void step(sqlite3_stmt* stmt, const char* sql);
    [[noreturn]] void fail(const char* sql);

    QString m_path;
    std::timed_mutex* m_writeGate = nullptr;
    SqliteCheckpointer* m_checkpointer = nullptr;
    // The file the connection opened; a write into another (or none) at the
    // path would be lost.
    FileIdentity m_identity;
    SqliteDatabase m_db;
    // Compiled on first use; dropped with the connection they belong to.
    struct Statements
    {
        SqliteStatement selectAccount;
        SqliteStatement selectWithJournal;
        SqliteStatement insertAccount;
        SqliteStatement deleteAccount;
        SqliteStatement updateAccount;
    };
    std::optional<Statements> m_statements;
};
