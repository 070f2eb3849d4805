// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/sqlite/sqliteaccountstore.h"

#include "base/apperror.h"
#include "server/accounts/sqlite/sqlitecheckpointer.h"
#include "server/accounts/storedjournal.h"
#include "sqlite/sqlitetransaction.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"

#include <sqlite3.h>

namespace {

// Writers wait this long for one another before a request is refused.
constexpr int kBusyTimeoutMs = 10000;

// The journal is one JSON value per account, so that a check writes one
// row; the view shows it as rows of days for whoever looks inside.
constexpr int kSchemaVersion = 1;

const char kSchema[] = "CREATE TABLE account ("
                       " uid TEXT PRIMARY KEY NOT NULL,"
                       " birthday TEXT NOT NULL,"
                       " compatible INTEGER NOT NULL DEFAULT 0,"
                       " period REAL,"
                       " updated TEXT NOT NULL,"
                       " journal TEXT NOT NULL DEFAULT '{}');";

const char kJournalView[] = "CREATE VIEW journal AS SELECT account.uid AS uid, day.key AS date,"
                            " day.value AS level FROM account, json_each(account.journal) AS day;";

// Version 0 kept a row per journal day in a table of its own.
const char kFromVersion0[] =
    "ALTER TABLE account ADD COLUMN journal TEXT NOT NULL DEFAULT '{}';"
    "UPDATE account SET journal = coalesce((SELECT json_group_object(date, level) FROM"
    " (SELECT date, level FROM journal WHERE journal.uid = account.uid ORDER BY date)), '{}');"
    "DROP TABLE journal;";

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString databaseError(const QString& statement, const QString& reason)
{
    return QStringLiteral("database error in \"%1\": %2").arg(statement, reason);
}

constexpr auto kWrite = SqliteTransaction::Kind::Immediate;

} // namespace

SqliteAccountStore::SqliteAccountStore(const QString& path, std::mutex* writeGate,
                                       SqliteCheckpointer* checkpointer)
    : m_writeGate(writeGate)
{
    if (!m_db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX))
        throw AppError(
            QStringLiteral("cannot open database %1: %2").arg(path, m_db.errorMessage()));
    m_db.setBusyTimeout(kBusyTimeoutMs);
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=NORMAL");
    prepareSchema();
    if (checkpointer)
        checkpointer->watch(m_db.get());
}

SqliteAccountStore::~SqliteAccountStore() = default;

// Writers queue at the gate before they begin: a thread waiting on a mutex
// wakes the moment the writer before it is done, where SQLite's busy handler
// would sleep in steps of up to 100 ms.
std::unique_lock<std::mutex> SqliteAccountStore::writeTurn()
{
    return m_writeGate ? std::unique_lock(*m_writeGate) : std::unique_lock<std::mutex>();
}

void SqliteAccountStore::prepareSchema()
{
    const auto turn = writeTurn();
    SqliteTransaction schema(m_db, kWrite, databaseError);
    const int version = integer("PRAGMA user_version");
    if (version > kSchemaVersion)
        throw AppError(QStringLiteral("the database has schema version %1, newer than this "
                                      "server's %2: use a newer selvane-server")
                           .arg(version)
                           .arg(kSchemaVersion));
    if (version < kSchemaVersion) {
        const bool version0 =
            integer("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name='account'") > 0;
        execute(version0 ? kFromVersion0 : kSchema);
        execute(kJournalView);
        execute("PRAGMA user_version=1");
    }
    schema.commit();
}

int SqliteAccountStore::integer(const char* sql)
{
    SqliteStatement statement;
    if (statement.prepare(m_db.get(), QString::fromUtf8(sql)) != SQLITE_OK ||
        sqlite3_step(statement.get()) != SQLITE_ROW)
        fail(sql);
    return sqlite3_column_int(statement.get(), 0);
}

void SqliteAccountStore::fail(const char* sql)
{
    throw AppError(databaseError(QString::fromUtf8(sql), m_db.errorMessage()));
}

void SqliteAccountStore::execute(const char* sql)
{
    // Every statement of the text, their rows skipped (the journal mode
    // pragma answers with one).
    if (!m_db.exec(sql))
        fail(sql);
}

SqliteStatement& SqliteAccountStore::prepared(SqliteStatement& statement, const char* sql)
{
    if (!statement && statement.prepare(m_db.get(), QString::fromUtf8(sql)) != SQLITE_OK)
        fail(sql);
    return statement;
}

void SqliteAccountStore::step(sqlite3_stmt* stmt, const char* sql)
{
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(sql);
}

std::optional<AccountRecord> SqliteAccountStore::account(const QString& uid, bool withJournal)
{
    static const char kAccountSql[] =
        "SELECT birthday, compatible, period FROM account WHERE uid=?";
    static const char kWithJournalSql[] =
        "SELECT birthday, compatible, period, journal FROM account WHERE uid=?";
    SqliteStatementUse use(withJournal ? prepared(m_selectWithJournal, kWithJournalSql)
                                       : prepared(m_selectAccount, kAccountSql));
    bindText(use.get(), 1, uid);
    const int rc = sqlite3_step(use.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        fail(withJournal ? kWithJournalSql : kAccountSql);
    AccountRecord record;
    record.birthday = Wire::parseBirthdayText(columnText(use.get(), 0));
    if (!record.birthday.isValid())
        throw AppError(QStringLiteral("stored birthday is not a date"));
    record.compatible = sqlite3_column_int(use.get(), 1);
    if (sqlite3_column_type(use.get(), 2) != SQLITE_NULL)
        record.period = sqlite3_column_double(use.get(), 2);
    if (withJournal) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(use.get(), 3));
        record.journal =
            StoredJournal::decode(QByteArrayView(text, sqlite3_column_bytes(use.get(), 3)));
    }
    return record;
}

bool SqliteAccountStore::createAccount(const QString& uid, const QDateTime& birthday)
{
    static const char kSql[] = "INSERT INTO account (uid, birthday, compatible, period, updated)"
                               " VALUES (?, ?, 0, NULL, ?) ON CONFLICT (uid) DO NOTHING";
    const auto turn = writeTurn();
    SqliteTransaction write(m_db, kWrite, databaseError);
    {
        SqliteStatementUse use(prepared(m_insertAccount, kSql));
        bindText(use.get(), 1, uid);
        bindText(use.get(), 2, Wire::birthdayText(birthday));
        bindText(use.get(), 3, now());
        step(use.get(), kSql);
    }
    const bool created = sqlite3_changes(m_db.get()) > 0;
    write.commit();
    return created;
}

void SqliteAccountStore::deleteAccount(const QString& uid)
{
    static const char kSql[] = "DELETE FROM account WHERE uid=?";
    const auto turn = writeTurn();
    SqliteTransaction write(m_db, kWrite, databaseError);
    {
        SqliteStatementUse use(prepared(m_deleteAccount, kSql));
        bindText(use.get(), 1, uid);
        step(use.get(), kSql);
    }
    write.commit();
}

bool SqliteAccountStore::storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal,
                                        int compatible, double period)
{
    static const char kSql[] =
        "UPDATE account SET compatible=?, period=?, updated=?, journal=? WHERE uid=?";
    // Everything is made ready before the write lock: under it goes one row.
    const QByteArray stored = StoredJournal::encode(journal);
    const QByteArray uidUtf8 = uid.toUtf8();
    const QByteArray updated = now().toUtf8();
    const auto turn = writeTurn();
    SqliteTransaction write(m_db, kWrite, databaseError);
    bool changed = false;
    {
        SqliteStatementUse use(prepared(m_updateAccount, kSql));
        sqlite3_bind_int(use.get(), 1, compatible);
        sqlite3_bind_double(use.get(), 2, period);
        sqlite3_bind_text(use.get(), 3, updated.constData(), int(updated.size()), SQLITE_STATIC);
        sqlite3_bind_text(use.get(), 4, stored.constData(), int(stored.size()), SQLITE_STATIC);
        sqlite3_bind_text(use.get(), 5, uidUtf8.constData(), int(uidUtf8.size()), SQLITE_STATIC);
        step(use.get(), kSql);
        // None when the account went away while its journal was being judged.
        changed = sqlite3_changes(m_db.get()) > 0;
    }
    if (changed)
        write.commit();
    return changed;
}

// A file on this machine: the busy time-out bounds the one wait there is.
void SqliteAccountStore::probe(std::chrono::milliseconds)
{
    integer("SELECT count(*) FROM (SELECT 1 FROM account LIMIT 1)");
}

int SqliteAccountStore::schemaVersion()
{
    return kSchemaVersion;
}
