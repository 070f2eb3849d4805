// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "sqlite/sqlitedatabase.h"

#include <sqlite3.h>
#include <utility>

SqliteDatabase::~SqliteDatabase()
{
    close();
}

// Takes over the handle and leaves other closed, so other's destructor closes nothing.
SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_openFailure(std::move(other.m_openFailure)),
      m_openCode(other.m_openCode)
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    // The self-check keeps the handle from being closed and then taken back from itself.
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_openFailure = std::move(other.m_openFailure);
        m_openCode = other.m_openCode;
    }
    return *this;
}

bool SqliteDatabase::open(const QString& path, int flags)
{
    // Clearing the failure fields keeps a reason left from an earlier open out of errorMessage().
    close();
    m_openFailure.clear();
    m_openCode = 0;
    sqlite3* db = nullptr;
    // SQLite takes file names as UTF-8 on every platform.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        m_db = db;
        return true;
    }
    // Without memory for a handle there is none to ask: the code says why.
    m_openFailure = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // The extended code comes from the handle, or the primary code rc is used when there is no
    // handle.
    m_openCode = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close(db);
    return false;
}

void SqliteDatabase::close()
{
    // sqlite3_close_v2 does nothing with a null handle, so closing twice, or without having
    // opened, has no effect.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteDatabase::exec(const char* sql)
{
    if (!m_db)
        return false;
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

QString SqliteDatabase::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_openFailure;
}

int SqliteDatabase::errorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : m_openCode;
}
