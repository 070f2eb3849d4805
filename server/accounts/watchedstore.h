// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/accounts/accountstore.h"
#include "server/accounts/databaseunavailable.h"
#include "server/metrics/servermetrics.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>

// What the stores of one database have learnt of it, for reads and writes
// apart (a SQLite file locked by another process still reads): whether the
// last call found it unavailable and when, and whether a call is trying it
// again.
struct DatabaseWatch
{
    struct Side
    {
        bool unavailable = false;
        bool retrying = false;
        std::chrono::steady_clock::time_point failedAt;
    };
    std::mutex mutex;
    Side reads;
    Side writes;
    // Told of every call's time and failure, when the server keeps metrics.
    DatabaseMetrics* metrics = nullptr;
};

// A store that waits for an unavailable database one call at a time: while
// a call of any thread tries it again, and for a second after a call waited
// in vain, the others fail at once. So a frozen database costs a
// crowd of clients about one bounded wait, not one each in turn behind the
// threads that serve them.
class WatchedStore : public AccountStore
{
public:
    WatchedStore(std::unique_ptr<AccountStore> store, std::shared_ptr<DatabaseWatch> watch)
        : m_store(std::move(store)), m_watch(std::move(watch))
    {
    }

    std::optional<AccountRecord> account(const QString& uid, bool withJournal) override
    {
        return watched(&DatabaseWatch::reads, [&] { return m_store->account(uid, withJournal); });
    }
    bool createAccount(const QString& uid, const QDateTime& birthday) override
    {
        return watched(&DatabaseWatch::writes,
                       [&] { return m_store->createAccount(uid, birthday); });
    }
    void deleteAccount(const QString& uid) override
    {
        watched(&DatabaseWatch::writes, [&] {
            m_store->deleteAccount(uid);
            return true;
        });
    }
    bool storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal, int compatible,
                        double period) override
    {
        return watched(&DatabaseWatch::writes,
                       [&] { return m_store->storeJudgement(uid, journal, compatible, period); });
    }
    // The health check asks the database itself every time, so that it tells
    // the balancer what the database does now, not what it did a moment ago.
    void probe(std::chrono::milliseconds within) override { m_store->probe(within); }

private:
    static constexpr std::chrono::seconds kQuiet{1};

    template <typename Call>
    std::invoke_result_t<Call> watched(DatabaseWatch::Side DatabaseWatch::*which, Call call)
    {
        DatabaseWatch::Side& side = (*m_watch).*which;
        const auto metricsSide = which == &DatabaseWatch::reads ? DatabaseMetrics::Side::Reads
                                                                : DatabaseMetrics::Side::Writes;
        using Result = DatabaseMetrics::Result;
        bool retrying = false;
        {
            std::lock_guard lock(m_watch->mutex);
            if (side.unavailable) {
                if (side.retrying || std::chrono::steady_clock::now() - side.failedAt < kQuiet) {
                    count(metricsSide, Result::NotTried, {});
                    throw DatabaseUnavailable(
                        QStringLiteral("database unavailable: not tried again so soon"));
                }
                side.retrying = retrying = true;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            auto result = call();
            settle(side, retrying, false);
            count(metricsSide, Result::Answered, std::chrono::steady_clock::now() - start);
            return result;
        } catch (const DatabaseUnavailable&) {
            // One refused at once (a database that is down) costs the
            // others nothing to find out again.
            const auto took = std::chrono::steady_clock::now() - start;
            settle(side, retrying, took >= kQuiet);
            count(metricsSide, Result::Unavailable, took);
            throw;
        } catch (...) {
            // Any other failure was an answer of the database's.
            settle(side, retrying, false);
            count(metricsSide, Result::Failed, std::chrono::steady_clock::now() - start);
            throw;
        }
    }
    void count(DatabaseMetrics::Side side, DatabaseMetrics::Result result,
               std::chrono::steady_clock::duration took)
    {
        if (m_watch->metrics)
            m_watch->metrics->call(side, result, took);
    }
    void settle(DatabaseWatch::Side& side, bool retrying, bool unavailable)
    {
        std::lock_guard lock(m_watch->mutex);
        side.unavailable = unavailable;
        if (unavailable)
            side.failedAt = std::chrono::steady_clock::now();
        if (retrying)
            side.retrying = false;
    }

    std::unique_ptr<AccountStore> m_store;
    std::shared_ptr<DatabaseWatch> m_watch;
};
