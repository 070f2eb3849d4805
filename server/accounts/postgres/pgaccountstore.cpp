// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/postgres/pgaccountstore.h"

#include "base/apperror.h"
#include "server/accounts/postgres/pgschema.h"
#include "server/accounts/storedjournal.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"

#include <libpq-fe.h>
#include <poll.h>

namespace {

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

void PgAccountStore::connect(Schema schema)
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
    // A migration's notices would go to stderr.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    m_connection = std::move(connection);
    try {
        if (schema == Schema::Migrate)
            PgSchema::migrate(m_connection.get());
        else
            PgSchema::check(m_connection.get());
        prepareStatements();
    } catch (...) {
        m_connection.reset();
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

// On the thread's own connection, which a request may use next: a query left
// unanswered is not waited for, the connection is dropped and the next
// request opens a new one.
void PgAccountStore::probe(std::chrono::milliseconds within)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + within;
    if (!m_connection || PQstatus(m_connection.get()) != CONNECTION_OK)
        connect();
    if (Clock::now() >= deadline)
        throw AppError(
            QStringLiteral("PostgreSQL did not answer within %1 ms").arg(within.count()));
    pg_conn* connection = m_connection.get();
    if (!PQsendQuery(connection, "SELECT 1")) {
        const QString message = messageOf(connection);
        m_connection.reset();
        throw AppError(QStringLiteral("PostgreSQL error in SELECT 1: %1").arg(message));
    }
    while (PQconsumeInput(connection) && PQisBusy(connection)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd socket{PQsocket(connection), POLLIN, 0};
        if (left.count() <= 0 || poll(&socket, 1, int(left.count())) == 0) {
            m_connection.reset();
            throw AppError(
                QStringLiteral("PostgreSQL did not answer within %1 ms").arg(within.count()));
        }
    }
    bool answered = false;
    while (Result result{PQgetResult(connection)})
        answered = answered || PQresultStatus(result.get()) == PGRES_TUPLES_OK;
    if (!answered) {
        const QString message = messageOf(connection);
        if (PQstatus(connection) != CONNECTION_OK)
            m_connection.reset();
        throw AppError(QStringLiteral("PostgreSQL error in SELECT 1: %1").arg(message));
    }
}
