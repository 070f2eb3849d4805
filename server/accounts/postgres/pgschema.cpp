// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/postgres/pgschema.h"

#include "base/apperror.h"

#include <QString>
#include <libpq-fe.h>
#include <memory>

namespace PgSchema {

namespace {

// Same layout as the SQLite store's: one row per account, its journal one
// JSON value, shown as rows by the view.
constexpr int kVersion = 1;
// Owners that migrate at the same time do it one after the other.
constexpr const char* kLock = "SELECT pg_advisory_xact_lock(7305517)";

// Run in order inside migrate's transaction. The last statement records version 1 for later
// checks. The view lists each key of an account's journal object as one row.
const char* const kVersion1[] = {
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

// Added to the messages about missing or older tables, since only the owner may migrate.
const QString kHint =
    QStringLiteral("run selvane-server --migrate on it as its owner (server/README.md)");

struct ResultFree
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// libpq's message can span several lines; simplified folds it into one.
QString messageOf(pg_conn* connection)
{
    return QString::fromUtf8(PQerrorMessage(connection)).simplified();
}

// Any status other than a finished command or returned rows throws with the SQL text. The result
// is freed either way.
Result execute(pg_conn* connection, const char* sql)
{
    Result result(PQexec(connection, sql));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw AppError(QStringLiteral("PostgreSQL error in \"%1\": %2")
                           .arg(QString::fromUtf8(sql), messageOf(connection)));
    return result;
}

// max() over an empty table returns one NULL row, which reads as 0, so an empty table counts as no
// schema.
int storedVersion(const Result& found)
{
    return PQgetisnull(found.get(), 0, 0) ? 0 : atoi(PQgetvalue(found.get(), 0, 0));
}

Unusable tooNew(int version)
{
    return Unusable(QStringLiteral("the database has schema version %1, newer than this "
                                   "server's %2: use a newer selvane-server")
                        .arg(version)
                        .arg(kVersion));
}

} // namespace

int version()
{
    return kVersion;
}

void migrate(pg_conn* connection)
{
    // The advisory lock is scoped to the transaction, so it is taken after BEGIN and freed by
    // COMMIT or ROLLBACK. A second owner blocks at it until the first commits, then reads version
    // 1 and changes nothing.
    execute(connection, "BEGIN");
    try {
        execute(connection, kLock);
        execute(connection, "CREATE TABLE IF NOT EXISTS selvane_schema (version integer NOT NULL)");
        const int version =
            storedVersion(execute(connection, "SELECT max(version) FROM selvane_schema"));
        if (version > kVersion)
            throw tooNew(version);
        // A version of 1 skips straight to COMMIT.
        if (version < 1) {
            for (const char* sql : kVersion1)
                execute(connection, sql);
        }
        execute(connection, "COMMIT");
    } catch (...) {
        // The rollback's outcome is ignored so that the original exception is the one rethrown.
        Result(PQexec(connection, "ROLLBACK"));
        throw;
    }
}

void check(pg_conn* connection)
{
    // This runs without a transaction or the lock, because instances only read.
    const Result found(PQexec(connection, "SELECT max(version) FROM selvane_schema"));
    if (PQresultStatus(found.get()) != PGRES_TUPLES_OK) {
        // PostgreSQL's SQLSTATE 42P01 is an undefined table and 42501 is insufficient privilege.
        // Any other failure is an ordinary AppError.
        const char* state = PQresultErrorField(found.get(), PG_DIAG_SQLSTATE);
        const QByteArray code = state ? QByteArray(state) : QByteArray();
        if (code == "42P01")
            throw Unusable(QStringLiteral("the database has no Selvane tables: ") + kHint);
        if (code == "42501")
            throw Unusable(QStringLiteral("this role may not read the Selvane tables: grant it "
                                          "SELECT, INSERT, UPDATE, DELETE on them "
                                          "(server/README.md)"));
        throw AppError(QStringLiteral("PostgreSQL error reading the schema version: %1")
                           .arg(messageOf(connection)));
    }
    const int version = storedVersion(found);
    if (version > kVersion)
        throw tooNew(version);
    // Older or absent (0) tables are reported, not migrated, because an instance's role may not
    // change them.
    if (version < kVersion)
        throw Unusable(QStringLiteral("the database has schema version %1, older than this "
                                      "server's %2: ")
                           .arg(version)
                           .arg(kVersion) +
                       kHint);
}

} // namespace PgSchema
