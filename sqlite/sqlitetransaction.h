// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

class SqliteDatabase;

// A transaction that rolls back when it goes out of scope uncommitted, so a
// statement that failed half way never leaves one open to refuse every later
// write.
class SqliteTransaction
{
public:
    enum class Kind
    {
        // BEGIN: locks are taken as the statements need them.
        Deferred,
        // BEGIN IMMEDIATE: the write lock at once, so that two writers never
        // deadlock each upgrading its read.
        Immediate,
    };
    // How the owner words a statement SQLite refused, given SQLite's reason.
    using ErrorText = QString (*)(const QString& statement, const QString& reason);

    // Begins; throws AppError(errorText(...)) when SQLite refuses.
    SqliteTransaction(SqliteDatabase& db, Kind kind, ErrorText errorText);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Throws like the constructor; the transaction then still rolls back.
    void commit();

private:
    void run(const char* sql);

    SqliteDatabase& m_db;
    ErrorText m_errorText;
    bool m_committed = false;
};
