// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/postgres/pgaccountstore.h"

#include "base/apperror.h"
#include "server/accounts/databaseunavailable.h"
#include "server/accounts/postgres/pgschema.h"
#include "server/accounts/storedjournal.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"

#include <QDateTime>
#include <cerrno>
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
// Each write carries the moment its caller stops waiting, in the database's
// clock: one that a frozen database runs only after that changes nothing,
// so a client that got the error page never finds its write done after all.
// The row says whether it was in time, then how many rows it changed.
const Statement kInsertAccount{
    "insert_account",
    "WITH live AS (SELECT clock_timestamp() < to_timestamp($3::double precision) AS ok),"
    " added AS (INSERT INTO account (uid, birthday) SELECT $1::text, $2::text FROM live"
    " WHERE ok ON CONFLICT (uid) DO NOTHING RETURNING 1)"
    " SELECT (SELECT ok FROM live), (SELECT count(*) FROM added)"};
const Statement kDeleteAccount{
    "delete_account",
    "WITH live AS (SELECT clock_timestamp() < to_timestamp($2::double precision) AS ok),"
    " gone AS (DELETE FROM account WHERE uid=$1 AND (SELECT ok FROM live) RETURNING 1)"
    " SELECT (SELECT ok FROM live), (SELECT count(*) FROM gone)"};
const Statement kStoreJudgement{
    "store_judgement",
    "WITH live AS (SELECT clock_timestamp() < to_timestamp($5::double precision) AS ok),"
    " changed AS (UPDATE account SET compatible=$2, period=$3, journal=$4, updated=now()"
    " WHERE uid=$1 AND (SELECT ok FROM live) RETURNING 1)"
    " SELECT (SELECT ok FROM live), (SELECT count(*) FROM changed)"};
const Statement kStatements[] = {kSelectAccount, kSelectWithJournal, kInsertAccount, kDeleteAccount,
                                 kStoreJudgement};

using Clock = std::chrono::steady_clock;

// The database gets this long for a statement (its statement_timeout, and
// the moment a write stops counting); the server waits a second more for the
// answer to travel back, then gives up on the connection.
constexpr std::chrono::milliseconds kStatementWait{5000};
constexpr std::chrono::milliseconds kAnswerWait = kStatementWait + std::chrono::seconds(1);

// Before the URI's own, which win. The keepalives and the user time-out find
// a peer that has gone (a host down, a cable out) while the connection idles.
const char* const kBoundKeywords[] = {"connect_timeout",  "keepalives",
                                      "keepalives_idle",  "keepalives_interval",
                                      "keepalives_count", "tcp_user_timeout"};
const char* const kBoundValues[] = {"5", "1", "10", "5", "2", "10000"};

bool failed(const pg_result* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
}

double wallSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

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
    std::vector<const char*> keywords(std::begin(kBoundKeywords), std::end(kBoundKeywords));
    std::vector<const char*> values(std::begin(kBoundValues), std::end(kBoundValues));
    keywords.insert(keywords.end(), {"application_name", "dbname", nullptr});
    values.insert(values.end(), {"selvane-server", m_conninfo.constData(), nullptr});
    std::unique_ptr<pg_conn, ConnectionClose> connection(
        PQconnectdbParams(keywords.data(), values.data(), 1));
    if (!connection)
        throw AppError(QStringLiteral("cannot connect to PostgreSQL: out of memory"));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw DatabaseUnavailable(
            QStringLiteral("cannot connect to PostgreSQL: %1").arg(messageOf(connection.get())));
    // A migration's notices would go to stderr.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    m_connection = std::move(connection);
    try {
        boundWaits();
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

// Every wait on this connection ends: the server waits for each answer with
// a deadline (so the connection sends without blocking), and the database
// cancels a statement that runs too long. The writes' deadlines are in the
// database's clock, which need not be the server's.
void PgAccountStore::boundWaits()
{
    if (PQsetnonblocking(m_connection.get(), 1) != 0)
        throw AppError(
            QStringLiteral("PostgreSQL connection: %1").arg(messageOf(m_connection.get())));
    execute(QByteArray("SET statement_timeout = " + QByteArray::number(kStatementWait.count()))
                .constData());
    const double before = wallSeconds();
    const Result now = execute("SELECT extract(epoch FROM clock_timestamp())::float8");
    const double after = wallSeconds();
    m_clockOffset = QByteArray(PQgetvalue(now.get(), 0, 0)).toDouble() - (before + after) / 2;
}

QByteArray PgAccountStore::writeDeadline() const
{
    const double seconds = double(kStatementWait.count()) / 1000.0;
    return QByteArray::number(wallSeconds() + m_clockOffset + seconds, 'f', 3);
}

// Waits for the socket to be readable (or writable) until the deadline;
// false once it has passed.
bool PgAccountStore::waitForSocket(bool toWrite, Clock::time_point deadline)
{
    pollfd socket{PQsocket(m_connection.get()), short(POLLIN | (toWrite ? POLLOUT : 0)), 0};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&socket, 1, int(left.count()));
        if (ready != 0 && !(ready < 0 && errno == EINTR))
            return true; // an error of the socket is libpq's to report
    }
}

// The result of what was sent, the first failure among several; throws when
// the database has not answered by the deadline, and drops the connection,
// whose answer would otherwise come to the next request.
PgAccountStore::Result PgAccountStore::awaitResult(Clock::time_point deadline)
{
    pg_conn* connection = m_connection.get();
    const auto timedOut = [this] {
        m_connection.reset();
        return DatabaseUnavailable(
            QStringLiteral("PostgreSQL did not answer within %1 ms").arg(kAnswerWait.count()));
    };
    while (PQflush(connection) > 0) {
        if (!waitForSocket(true, deadline))
            throw timedOut();
        if (!PQconsumeInput(connection))
            break;
    }
    Result kept;
    for (;;) {
        while (PQisBusy(connection)) {
            if (!waitForSocket(false, deadline))
                throw timedOut();
            if (!PQconsumeInput(connection))
                break;
        }
        Result next(PQgetResult(connection));
        if (!next)
            return kept;
        if (!kept || !failed(kept.get()))
            kept = std::move(next);
    }
}

PgAccountStore::Result PgAccountStore::execute(const char* sql)
{
    Result result;
    if (PQsendQuery(m_connection.get(), sql))
        result = awaitResult(Clock::now() + kAnswerWait);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw AppError(QStringLiteral("PostgreSQL error in \"%1\": %2")
                           .arg(QString::fromUtf8(sql), messageOf(m_connection.get())));
    return result;
}

void PgAccountStore::prepareStatements()
{
    for (const Statement& statement : kStatements) {
        Result result;
        if (PQsendPrepare(m_connection.get(), statement.name, statement.sql, 0, nullptr))
            result = awaitResult(Clock::now() + kAnswerWait);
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
        Result result;
        if (PQsendQueryPrepared(m_connection.get(), name, int(pointers.size()), pointers.data(),
                                nullptr, nullptr, 0))
            result = awaitResult(Clock::now() + kAnswerWait);
        if (PQresultStatus(result.get()) == (expectRows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK))
            return result;
        const QString message = QStringLiteral("PostgreSQL error in %1: %2")
                                    .arg(QString::fromLatin1(name), messageOf(m_connection.get()));
        if (PQstatus(m_connection.get()) == CONNECTION_OK)
            throw AppError(message);
        if (attempt > 0)
            throw DatabaseUnavailable(message);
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

// Whether the write was in time, and how many rows it changed: a write the
// database ran only after its deadline is a failure, like no answer at all.
int PgAccountStore::changedInTime(const Result& result) const
{
    if (PQntuples(result.get()) != 1 || QByteArrayView(PQgetvalue(result.get(), 0, 0)) != "t")
        throw AppError(QStringLiteral("PostgreSQL ran the write only after %1 ms")
                           .arg(kStatementWait.count()));
    return atoi(PQgetvalue(result.get(), 0, 1));
}

bool PgAccountStore::createAccount(const QString& uid, const QDateTime& birthday)
{
    const Result result =
        run(kInsertAccount.name,
            {uid.toUtf8(), Wire::birthdayText(birthday).toUtf8(), writeDeadline()}, true);
    return changedInTime(result) > 0;
}

void PgAccountStore::deleteAccount(const QString& uid)
{
    changedInTime(run(kDeleteAccount.name, {uid.toUtf8(), writeDeadline()}, true));
}

bool PgAccountStore::storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal,
                                    int compatible, double period)
{
    const Result result =
        run(kStoreJudgement.name,
            {uid.toUtf8(), QByteArray::number(compatible), QByteArray::number(period, 'g', 17),
             StoredJournal::encode(journal), writeDeadline()},
            true);
    return changedInTime(result) > 0;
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
