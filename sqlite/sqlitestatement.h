// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement, finalised when it goes out of scope.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Compiles the first statement of the text; returns the SQLite result code.
    // An empty handle with SQLITE_OK means the text held no statement.
    int prepare(sqlite3* db, const QString& text);
    void bind(const QVariantList& parameters);
    sqlite3_stmt* get() const { return m_stmt; }
    // The statement as it runs, its bound values written in; the given text
    // when there is no compiled statement.
    QString expandedText(const QString& text) const;
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// One use of a statement kept compiled for many: resets it and clears its
// values when the use ends, so no read stays open by accident and no value
// is carried into the next use.
class SqliteStatementUse
{
public:
    explicit SqliteStatementUse(SqliteStatement& statement) : m_stmt(statement.get()) {}
    ~SqliteStatementUse();
    SqliteStatementUse(const SqliteStatementUse&) = delete;
    SqliteStatementUse& operator=(const SqliteStatementUse&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
};

// " \"<statement>\" : <SQLite's message>", the detail appended to an error text.
QString sqliteErrorDetail(sqlite3* db, const QString& statement);
