// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace prometheus {
class Counter;
class Gauge;
class Histogram;
class Registry;
} // namespace prometheus

// One worker pool's queue as the operators see it: how many jobs wait, and
// how long each waited for a thread. Safe from any thread.
class QueueMetrics
{
public:
    void waiting(std::size_t jobs);
    void waited(std::chrono::steady_clock::duration wait);

private:
    friend class ServerMetrics;
    prometheus::Gauge* m_length = nullptr;
    prometheus::Histogram* m_wait = nullptr;
};

// How the database answered the stores' calls, reads and writes apart.
class DatabaseMetrics
{
public:
    enum class Side
    {
        Reads,
        Writes
    };
    enum class Result
    {
        Answered,    // it answered, with a result or with an error of its own
        Failed,      // the call failed in another way than being unavailable
        Unavailable, // the database could not be reached or did not answer
        NotTried,    // refused at once: another call is finding out, or one just did
    };
    // took: the time the call spent with the database (zero when not tried).
    void call(Side side, Result result, std::chrono::steady_clock::duration took);

private:
    friend class ServerMetrics;
    struct PerSide
    {
        prometheus::Histogram* wait = nullptr;
        prometheus::Counter* failed = nullptr;
        prometheus::Counter* unavailable = nullptr;
        prometheus::Counter* notTried = nullptr;
    };
    std::array<PerSide, 2> m_sides;
};

// The server's counters, gauges and histograms, and their exposition in
// Prometheus' text format. Every series exists from the start (at zero), and
// every label takes only values from the fixed sets below, never anything a
// client sent: the number of series stays the same however the server is used.
class ServerMetrics
{
public:
    using Clock = std::chrono::steady_clock;

    // Which of the server's pages a request asked for.
    enum class Script
    {
        Account,
        Check,
        Mark,
        Forecast,
        Product,
        Health,
        Other
    };
    // How it was answered: as asked, turned down for what it was, failed on
    // the server's side, or not taken for the load (503).
    enum class Outcome
    {
        Ok,
        Refused,
        Error,
        Busy
    };
    enum class Pool
    {
        Checks,
        Requests
    };

    ServerMetrics();
    ~ServerMetrics();
    ServerMetrics(const ServerMetrics&) = delete;
    ServerMetrics& operator=(const ServerMetrics&) = delete;

    // An answer went out; sinceAccept runs from the connection's accept.
    void answered(Script script, Outcome outcome, Clock::duration sinceAccept);
    QueueMetrics& queue(Pool pool) { return m_queues[std::size_t(pool)]; }
    DatabaseMetrics& database() { return m_database; }
    // Bytes of request bodies received and not yet answered, at the moment.
    void bodiesInFlight(std::size_t bytes);

    // Everything in Prometheus' text exposition format (version 0.0.4).
    std::string text() const;
    static constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";

private:
    static constexpr std::size_t kScripts = 7;
    static constexpr std::size_t kOutcomes = 4;

    std::shared_ptr<prometheus::Registry> m_registry;
    std::array<std::array<prometheus::Counter*, kOutcomes>, kScripts> m_requests{};
    std::array<prometheus::Histogram*, kScripts> m_latency{};
    std::array<QueueMetrics, 2> m_queues;
    DatabaseMetrics m_database;
    prometheus::Gauge* m_bodies = nullptr;
};
