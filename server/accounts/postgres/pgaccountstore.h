// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/accounts/accountstore.h"

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

// The account store in a PostgreSQL database, through libpq, for several
// server instances that share one database. Each worker thread opens a store
// of its own (a connection is never shared). It connects on first use rather
// than in the constructor, so a database that is down at start costs each
// request an error page until it is back, not the server. A lost connection
// is opened again once per call before the call fails; one that does not
// answer within seconds is dropped and the call fails.
class PgAccountStore : public AccountStore
{
public:
    // conninfo: a postgresql:// URI or key=value connection string.
    explicit PgAccountStore(QByteArray conninfo);
    ~PgAccountStore() override;
    PgAccountStore(const PgAccountStore&) = delete;
    PgAccountStore& operator=(const PgAccountStore&) = delete;

    enum class Schema
    {
        Check,  // the instances: the tables must be there
        Migrate // the owner, once: create them or bring them to this version
    };
    // Connects now (and checks or migrates the schema); throws AppError when
    // it cannot.
    void connect(Schema schema = Schema::Check);

    std::optional<AccountRecord> account(const QString& uid, bool withJournal) override;
    bool createAccount(const QString& uid, const QDateTime& birthday) override;
    void deleteAccount(const QString& uid) override;
    bool storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal, int compatible,
                        double period) override;
    void probe(std::chrono::milliseconds within) override;

private:
    struct ResultFree
    {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultFree>;

    void boundWaits();
    void prepareStatements();
    QByteArray writeDeadline() const;
    bool waitForSocket(bool toWrite, std::chrono::steady_clock::time_point deadline);
    Result awaitResult(std::chrono::steady_clock::time_point deadline);
    int changedInTime(const Result& result) const;
    Result execute(const char* sql);
    Result run(const char* name, const std::vector<QByteArray>& values, bool expectRows);

    QByteArray m_conninfo;
    // The database's clock minus this machine's, in seconds.
    double m_clockOffset = 0;
    struct ConnectionClose
    {
        void operator()(pg_conn* connection) const;
    };
    std::unique_ptr<pg_conn, ConnectionClose> m_connection;
};
