// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/sqlite/sqliteaccountstore.h"

#include "base/apperror.h"
#include "server/accounts/databaseunavailable.h"
#include "server/accounts/sqlite/sqlitecheckpointer.h"
#include "server/accounts/storedjournal.h"
#include "sqlite/sqlitetransaction.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"

#include <QFile>
#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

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

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(left, 1));
}

} // namespace

std::optional<SqliteAccountStore::FileIdentity> SqliteAccountStore::identityOf(const QString& path)
{
    struct stat file = {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return std::nullopt;
    return FileIdentity{file.st_dev, file.st_ino};
}

SqliteAccountStore::SqliteAccountStore(const QString& path, std::timed_mutex* writeGate,
                                       SqliteCheckpointer* checkpointer)
    : m_path(path), m_writeGate(writeGate), m_checkpointer(checkpointer)
{
    open(SQLITE_OPEN_CREATE, Clock::now() + kDatabaseWait);
}

SqliteAccountStore::~SqliteAccountStore() = default;

void SqliteAccountStore::open(int extraFlags, Clock::time_point deadline)
{
    m_statements.reset();
    if (!m_db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | extraFlags))
        throw AppError(
            QStringLiteral("cannot open database %1: %2").arg(m_path, m_db.errorMessage()));
    const std::optional<FileIdentity> identity = identityOf(m_path);
    if (!identity)
        throw AppError(
            QStringLiteral("cannot open database %1: it vanished as it was opened").arg(m_path));
    m_identity = *identity;
    m_db.setBusyTimeout(millisecondsUntil(deadline));
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=NORMAL");
    // Once a checkpoint has copied the whole log back, the next writer cuts
    // the file down to this instead of keeping its largest size for ever.
    execute(QByteArray("PRAGMA journal_size_limit=" +
                       QByteArray::number(SqliteCheckpointer::kWalSizeLimit))
                .constData());
    prepareSchema(deadline);
    m_statements.emplace();
    if (m_checkpointer)
        m_checkpointer->watch(m_db.get());
}

// A connection whose opening failed half way is opened again, never created:
// a file that went away must not come back empty.
void SqliteAccountStore::ready(Clock::time_point deadline)
{
    if (!m_statements)
        open(0, deadline);
    m_db.setBusyTimeout(millisecondsUntil(deadline));
}

// Writers queue at the gate before they begin: a thread waiting on a mutex
// wakes the moment the writer before it is done, where SQLite's busy handler
// would sleep in steps of up to 100 ms. The gate and SQLite's own lock share
// one deadline, so a writer that hangs (or another process holding the lock)
// costs each request at most kDatabaseWait, not a turn each behind it.
std::unique_lock<std::timed_mutex> SqliteAccountStore::gateTurn(Clock::time_point deadline)
{
    std::unique_lock<std::timed_mutex> turn;
    if (m_writeGate) {
        turn = std::unique_lock(*m_writeGate, deadline);
        if (!turn.owns_lock())
            throw DatabaseUnavailable(
                QStringLiteral("database busy: another write of this server took "
                               "longer than %1 ms")
                    .arg(kDatabaseWait.count()));
    }
    m_db.setBusyTimeout(millisecondsUntil(deadline));
    return turn;
}

std::unique_lock<std::timed_mutex> SqliteAccountStore::writeTurn()
{
    const Clock::time_point deadline = Clock::now() + kDatabaseWait;
    ready(deadline);
    checkFileBeforeWrite(deadline);
    return gateTurn(deadline);
}

// A write into a file no longer at the path would answer "done" and be gone
// with the next start; one through a connection that opened the file while
// it could not be written would be refused for as long as the connection
// lives.
void SqliteAccountStore::checkFileBeforeWrite(Clock::time_point deadline)
{
    const std::optional<FileIdentity> identity = identityOf(m_path);
    if (!identity || identity->device != m_identity.device || identity->inode != m_identity.inode)
        throw AppError(QStringLiteral("the database file %1 has been removed or replaced "
                                      "while the server ran: nothing can be stored until it "
                                      "is back and the server is restarted")
                           .arg(m_path));
    if (sqlite3_db_readonly(m_db.get(), "main") != 1)
        return;
    open(0, deadline);
    if (sqlite3_db_readonly(m_db.get(), "main") == 1)
        throw AppError(QStringLiteral("the database file %1 cannot be written").arg(m_path));
}

// Another process that holds the write lock past the deadline makes the
// database unavailable for now, not the statement wrong.
void SqliteAccountStore::beginWrite(std::optional<SqliteTransaction>& write)
{
    try {
        write.emplace(m_db, kWrite, databaseError);
    } catch (const AppError& error) {
        if ((sqlite3_errcode(m_db.get()) & 0xff) == SQLITE_BUSY)
            throw DatabaseUnavailable(error.message());
        throw;
    }
}

void SqliteAccountStore::prepareSchema(Clock::time_point deadline)
{
    // A file of this layout needs no write lock, which another process may
    // hold for longer than a request waits.
    if (integer("PRAGMA user_version") == kSchemaVersion)
        return;
    const auto turn = gateTurn(deadline);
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
    ready(Clock::now() + kDatabaseWait);
    SqliteStatementUse use(withJournal ? prepared(m_statements->selectWithJournal, kWithJournalSql)
                                       : prepared(m_statements->selectAccount, kAccountSql));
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
    std::optional<SqliteTransaction> write;
    beginWrite(write);
    {
        SqliteStatementUse use(prepared(m_statements->insertAccount, kSql));
        bindText(use.get(), 1, uid);
        bindText(use.get(), 2, Wire::birthdayText(birthday));
        bindText(use.get(), 3, now());
        step(use.get(), kSql);
    }
    const bool created = sqlite3_changes(m_db.get()) > 0;
    write->commit();
    return created;
}

void SqliteAccountStore::deleteAccount(const QString& uid)
{
    static const char kSql[] = "DELETE FROM account WHERE uid=?";
    const auto turn = writeTurn();
    std::optional<SqliteTransaction> write;
    beginWrite(write);
    {
        SqliteStatementUse use(prepared(m_statements->deleteAccount, kSql));
        bindText(use.get(), 1, uid);
        step(use.get(), kSql);
    }
    write->commit();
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
    std::optional<SqliteTransaction> write;
    beginWrite(write);
    bool changed = false;
    {
        SqliteStatementUse use(prepared(m_statements->updateAccount, kSql));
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
        write->commit();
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
