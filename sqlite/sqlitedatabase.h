// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

struct sqlite3;

// One connection to an SQLite file, closed when it goes out of scope. It
// reports SQLite's reasons and leaves the messages to its users, which word
// them each their own way.
class SqliteDatabase
{
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens the file with the given SQLITE_OPEN_* flags, closing the one open
    // before. False when SQLite refuses; errorMessage() then says why.
    bool open(const QString& path, int flags);
    // A statement still compiled on the connection keeps it alive until the
    // statement is finalised, so owners may drop the two in any order.
    void close();
    // Runs every statement of the text and skips their rows (pragmas, schema);
    // false at the first that fails.
    bool exec(const char* sql);
    void setBusyTimeout(int milliseconds);

    sqlite3* get() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }
    // SQLite's message for the connection's last failure, or, while it is
    // closed, why the last open failed.
    QString errorMessage() const;
    // SQLite's extended result code for the same failure.
    int errorCode() const;

private:
    sqlite3* m_db = nullptr;
    QString m_openFailure;
    int m_openCode = 0;
};
