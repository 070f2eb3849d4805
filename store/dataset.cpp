// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/dataset.h"

#include "base/apperror.h"
#include "sqlite/sqlitestatement.h"
#include "store/storeexecutor.h"
#include "store/storefailure.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

// Disconnecting first closes any earlier handle, so calling this again after a change of folder or
// name reopens on the new path. The path is the folder and the name joined with nothing between,
// so the folder must end in a separator. The flags lack SQLITE_OPEN_CREATE, so the file is never
// made here.
void SqliteConnection::connect()
{
    disconnect();
    const QString path = fullPath();
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Файла журнала «%1» нет. Откройте окно программы, чтобы "
                                      "она создала журнал.")
                           .arg(QDir::toNativeSeparators(path)),
                       QStringLiteral("Database %1 does not exist").arg(path));
    // Only the window's thread reads through it: no locking per column value.
    if (!m_db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX))
        throw StoreFailure::opening(path, m_db.errorCode(), m_db.errorMessage());
    // A read waits, as the writes do, while another copy commits.
    m_db.setBusyTimeout(StoreExecutor::DefaultBusyTimeout);
}

void SqliteConnection::disconnect()
{
    m_db.close();
}

// Every read goes through here: Dataset::open, readJournal and changeCounter. It fails with
// notOpen before connect and after disconnect.
sqlite3* SqliteConnection::handle() const
{
    if (!m_db)
        throw StoreFailure::notOpen();
    return m_db.get();
}

// The columns and rows are collected in locals and moved in only after the last step succeeds. A
// failing prepare or step therefore leaves the previous rows, columns and current row as they
// were, and emits no signal.
void Dataset::open()
{
    if (!m_connection)
        throw StoreFailure::notOpen();
    sqlite3* db = m_connection->handle();
    SqliteStatement stmt;
    if (stmt.prepare(db, m_sql) != SQLITE_OK)
        throw StoreFailure::of(db, QStringLiteral("Error executing SQL"), m_sql);
    // SQLite reports success with no statement when the text holds no SQL, such as an empty text
    // or only a comment. That case is caught here rather than stepping a null statement.
    if (!stmt)
        throw AppError(StoreFailure::text(SQLITE_ERROR),
                       QStringLiteral("Could not prepare SQL statement"));

    QStringList columns;
    const int columnCount = sqlite3_column_count(stmt.get());
    for (int c = 0; c < columnCount; ++c)
        columns << QString::fromUtf8(sqlite3_column_name(stmt.get(), c));

    QList<QStringList> rows;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        QStringList row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) {
            if (sqlite3_column_type(stmt.get(), c) == SQLITE_NULL) {
                row << QString();
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
            // The byte count is passed, so a value with an embedded NUL keeps its whole text
            // instead of stopping at the first NUL.
            QString value = QString::fromUtf8(text, sqlite3_column_bytes(stmt.get(), c));
            // An empty value is no NULL: keep the two apart.
            row << (value.isNull() ? QStringLiteral("") : value);
        }
        rows << row;
    }
    if (rc != SQLITE_DONE)
        throw StoreFailure::of(db, QStringLiteral("Could not retrieve data"),
                               stmt.expandedText(m_sql));

    // Views hear aboutToReset while the old rows are still in place, and reset once the new ones
    // and row 0 are current.
    emit aboutToReset();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_current = 0;
    m_open = true;
    emit reset();
}

// Closing a dataset that is not open returns at once and emits nothing.
void Dataset::close()
{
    if (!m_open)
        return;
    emit aboutToReset();
    m_open = false;
    m_rows.clear();
    m_columns.clear();
    m_current = 0;
    emit reset();
}

void Dataset::setCurrentRow(int row)
{
    // The clamp allows one position past the last row, which is what eof() reports. With 3 rows,
    // next() from row 2 moves to 3 and eof is true. Another next() stays at 3 and emits nothing,
    // since the signal fires only on a change.
    row = std::clamp(row, 0, int(m_rows.size()));
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

// An unknown field returns false without moving. The match against the value is exact and
// case-sensitive, unlike the column name.
bool Dataset::locate(const QString& field, const QString& value)
{
    const int column = columnIndex(field);
    if (column < 0)
        return false;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).at(column) == value) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

// The search is linear and first match wins, so of two result columns with the same name only the
// first is reachable.
int Dataset::columnIndex(const QString& field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// An unknown field fails even when the row is out of range. An out-of-range row, as at eof, gives
// a null text and so reads like SQL NULL.
QString Dataset::valueAt(int row, const QString& field) const
{
    const int column = columnIndex(field);
    if (column < 0)
        throw AppError(QStringLiteral("Field '%1' not found").arg(field));
    if (row < 0 || row >= m_rows.size())
        return QString();
    return m_rows.at(row).at(column);
}

QString Dataset::fieldText(const QString& field) const
{
    return valueAt(m_current, field);
}
int Dataset::fieldInt(const QString& field) const
{
    const QString text = fieldText(field);
    // fieldText has already failed on an unknown field, so the index is valid here. It is looked
    // up again to name the column as the statement spells it.
    const QString column = m_columns.at(columnIndex(field));
    return textToInt(text, m_table.isEmpty()
                               ? QStringLiteral("column %1").arg(column)
                               : QStringLiteral("table %1, column %2").arg(m_table, column));
}
QString Dataset::text(int row, const QString& field) const
{
    return valueAt(row, field);
}

// Surrounding whitespace is ignored, so " 42 " reads 42. An empty or NULL text, or a number
// outside int range, leaves ok false and fails. The message quotes the text untrimmed.
int textToInt(const QString& text, const QString& where)
{
    bool ok = false;
    // Qt reads a number up to a NUL character and ignores the rest: "48\0x" is no number.
    const QString trimmed = text.trimmed();
    const int value = trimmed.contains(QChar(u'\0')) ? 0 : trimmed.toInt(&ok);
    if (!ok) {
        QString message = QStringLiteral("'%1' is not a valid integer value").arg(text);
        if (!where.isEmpty())
            message += QStringLiteral(" in ") + where;
        throw AppError(message);
    }
    return value;
}
