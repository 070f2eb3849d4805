// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/postgres/pgaccountstore.h"

#include "base/apperror.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"
#include "server/accounts/storedjournal.h"

#include <libpq-fe.h>

namespace {

// Same layout as the SQLite store's: one row per account, its journal one
// JSON value, shown as rows by the view.
constexpr int kSchemaVersion = 1;
// Instances that start together create the tables one after the other.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7305517)";

const char* const kSchema[] = {
    "CREATE TABLE account ("
    " uid text PRIMARY KEY,"
    " birthday text NOT NULL,"
    " compatible integer NOT NULL DEFAULT 0,"
    " period double precision,"
    " updated timestamptz NOT NULL DEFAULT now(),"
    " journal text NOT NULL DEFAULT '{}')",
    "CREATE VIEW journal AS SELECT account.uid, day.key AS date, day.value::integer AS level"
    " FROM account, json_each_text(account.journal::json) AS day",
    "INSERT INTO selvane_schema (version) VALUES (1)",
};

struct Statement
{
    const char* name;
    const char* sql;
};

const Statement kSelectAccount{"select_account",
                               "SELECT birthday, compatible, period FROM account WHERE uid=$1"};
const Statement kSelectWithJournal{
    "select_with_journal",
    "SELECT birthday, compatible, period, journal FROM account WHERE uid=$1"};
const Statement kInsertAccount{"insert_account",
                               "INSERT INTO account (uid, birthday) VALUES ($1, $2)"
                               " ON CONFLICT (uid) DO NOTHING"};
const Statement kDeleteAccount{"delete_account", "DELETE FROM account WHERE uid=$1"};
const Statement kStoreJudgement{"store_judgement",
                                "UPDATE account SET compatible=$2, period=$3, journal=$4,"
                                " updated=now() WHERE uid=$1"};
const Statement kStatements[] = {kSelectAccount, kSelectWithJournal, kInsertAccount, kDeleteAccount,
                                 kStoreJudgement};

// On one line: the request log gives each request one line, and libpq's
// messages carry a hint on a line of its own.
QString messageOf(pg_conn* connection)
{
    return QString::fromUtf8(PQerrorMessage(connection)).simplified();
}

} // namespace

void PgAccountStore::ResultFree::operator()(pg_result* result) const
{
    PQclear(result);
}

void PgAccountStore::ConnectionClose::operator()(pg_conn* connection) const
{
    PQfinish(connection);
}

PgAccountStore::PgAccountStore(QByteArray conninfo) : m_conninfo(std::move(conninfo)) {}

PgAccountStore::~PgAccountStore() = default;

void PgAccountStore::connect()
{
    m_connection.reset();
    // A database that does not answer fails the request in seconds; a time
    // in the connection string itself wins.
    const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* const values[] = {"5", "selvane-server", m_conninfo.constData(), nullptr};
    std::unique_ptr<pg_conn, ConnectionClose> connection(PQconnectdbParams(keywords, values, 1));
    if (!connection)
        throw AppError(QStringLiteral("cannot connect to PostgreSQL: out of memory"));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw AppError(
            QStringLiteral("cannot connect to PostgreSQL: %1").arg(messageOf(connection.get())));
    // The schema's "already exists, skipping" notices would go to stderr.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    m_connection = std::move(connection);
    try {
        prepareSchema();
        prepareStatements();
    } catch (...) {
        m_connection.reset();
        throw;
    }
}

PgAccountStore::Result PgAccountStore::execute(const char* sql)
{
    Result result(PQexec(m_connection.get(), sql));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw AppError(QStringLiteral("PostgreSQL error in \"%1\": %2")
                           .arg(QString::fromUtf8(sql), messageOf(m_connection.get())));
    return result;
}

void PgAccountStore::prepareSchema()
{
    execute("BEGIN");
    try {
        execute(kSchemaLock);
        execute("CREATE TABLE IF NOT EXISTS selvane_schema (version integer NOT NULL)");
        const Result found = execute("SELECT max(version) FROM selvane_schema");
        const int version =
            PQgetisnull(found.get(), 0, 0) ? 0 : atoi(PQgetvalue(found.get(), 0, 0));
        if (version > kSchemaVersion)
            throw AppError(QStringLiteral("the database has schema version %1, newer than this "
                                          "server's %2: use a newer selvane-server")
                               .arg(version)
                               .arg(kSchemaVersion));
        if (version == 0) {
            for (const char* sql : kSchema)
                execute(sql);
        }
        execute("COMMIT");
    } catch (...) {
        PQclear(PQexec(m_connection.get(), "ROLLBACK"));
        throw;
    }
}

void PgAccountStore::prepareStatements()
{
    for (const Statement& statement : kStatements) {
        const Result result(
            PQprepare(m_connection.get(), statement.name, statement.sql, 0, nullptr));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw AppError(
                QStringLiteral("PostgreSQL error preparing \"%1\": %2")
                    .arg(QString::fromUtf8(statement.sql), messageOf(m_connection.get())));
    }
}

// Each statement is a transaction of its own. Run again after a new
// connection, a statement does what it would have done once: the update and
// the removal set what they set, and an account the lost attempt created
// reads as known.
PgAccountStore::Result PgAccountStore::run(const char* name, const std::vector<QByteArray>& values,
                                           bool expectRows)
{
    std::vector<const char*> pointers;
    for (const QByteArray& value : values)
        pointers.push_back(value.constData());
    for (int attempt = 0;; ++attempt) {
        if (!m_connection || PQstatus(m_connection.get()) != CONNECTION_OK)
            connect();
        Result result(PQexecPrepared(m_connection.get(), name, int(pointers.size()),
                                     pointers.data(), nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) == (expectRows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK))
            return result;
        const QString message = messageOf(m_connection.get());
        if (PQstatus(m_connection.get()) == CONNECTION_OK || attempt > 0)
            throw AppError(QStringLiteral("PostgreSQL error in %1: %2")
                               .arg(QString::fromLatin1(name), message));
        m_connection.reset();
    }
}

std::optional<AccountRecord> PgAccountStore::account(const QString& uid, bool withJournal)
{
    const Result result =
        run(withJournal ? kSelectWithJournal.name : kSelectAccount.name, {uid.toUtf8()}, true);
    if (PQntuples(result.get()) == 0)
        return std::nullopt;
    pg_result* row = result.get();
    AccountRecord record;
    record.birthday = Wire::parseBirthdayText(QString::fromUtf8(PQgetvalue(row, 0, 0)));
    if (!record.birthday.isValid())
        throw AppError(QStringLiteral("stored birthday is not a date"));
    record.compatible = atoi(PQgetvalue(row, 0, 1));
    if (!PQgetisnull(row, 0, 2))
        record.period = QByteArray(PQgetvalue(row, 0, 2)).toDouble();
    if (withJournal)
        record.journal =
            StoredJournal::decode(QByteArrayView(PQgetvalue(row, 0, 3), PQgetlength(row, 0, 3)));
    return record;
}

bool PgAccountStore::createAccount(const QString& uid, const QDateTime& birthday)
{
    const Result result =
        run(kInsertAccount.name, {uid.toUtf8(), Wire::birthdayText(birthday).toUtf8()}, false);
    return atoi(PQcmdTuples(result.get())) > 0;
}

void PgAccountStore::deleteAccount(const QString& uid)
{
    run(kDeleteAccount.name, {uid.toUtf8()}, false);
}

bool PgAccountStore::storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal,
                                    int compatible, double period)
{
    const Result result = run(kStoreJudgement.name,
                              {uid.toUtf8(), QByteArray::number(compatible),
                               QByteArray::number(period, 'g', 17), StoredJournal::encode(journal)},
                              false);
    return atoi(PQcmdTuples(result.get())) > 0;
}
