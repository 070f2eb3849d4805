// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "sqlite/sqlitestatement.h"

#include <sqlite3.h>

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

int SqliteStatement::prepare(sqlite3* db, const QString& text)
{
    // Any statement compiled before is finalised first, so one object holds at most one.
    // Finalising a null handle does nothing.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
}

void SqliteStatement::bind(const QVariantList& parameters)
{
    // SQLite numbers parameters from 1, so element i binds to parameter i + 1.
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& value = parameters.at(i);
        const int index = i + 1;
        switch (value.typeId()) {
        // Integral kinds bind as 64-bit integers: true becomes 1, and a UInt keeps its full range.
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        // Every other kind, doubles included, binds as its toString() text, copied at once through
        // SQLITE_TRANSIENT.
        default:
            if (value.isNull()) {
                sqlite3_bind_null(m_stmt, index);
            } else {
                const QByteArray utf8 = value.toString().toUtf8();
                sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()),
                                  SQLITE_TRANSIENT);
            }
        }
    }
}

QString SqliteStatement::expandedText(const QString& text) const
{
    if (!m_stmt)
        return text;
    // SQLite allocates the expanded text and returns null when memory is short. The text must be
    // released with sqlite3_free.
    char* expanded = sqlite3_expanded_sql(m_stmt);
    if (!expanded)
        return text;
    const QString result = QString::fromUtf8(expanded);
    sqlite3_free(expanded);
    return result;
}

SqliteStatementUse::~SqliteStatementUse()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString sqliteErrorDetail(sqlite3* db, const QString& statement)
{
    return QStringLiteral(" \"%1\" : %2").arg(statement, QString::fromUtf8(sqlite3_errmsg(db)));
}
