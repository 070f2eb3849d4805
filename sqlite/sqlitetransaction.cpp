// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "sqlite/sqlitetransaction.h"

#include "base/apperror.h"
#include "sqlite/sqlitedatabase.h"

SqliteTransaction::SqliteTransaction(SqliteDatabase& db, Kind kind, ErrorText errorText)
    : m_db(db), m_errorText(errorText)
{
    run(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction()
{
    // A failed rollback has nobody to tell: the error that brought us here is
    // the one reported, and SQLite ends the transaction with the connection.
    if (!m_committed)
        m_db.exec("ROLLBACK");
}

void SqliteTransaction::commit()
{
    run("COMMIT");
    m_committed = true;
}

void SqliteTransaction::run(const char* sql)
{
    if (!m_db.exec(sql))
        throw AppError(m_errorText(QString::fromUtf8(sql), m_db.errorMessage()));
}
