// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class ClientBudget;
class QueueMetrics;

// Why a job was answered without being run.
enum class Refusal
{
    QueueFull,   // the pool, or the client's share of its queue, is full
    BudgetSpent, // the client has used up its processor time for now
    Stopping,    // the server is stopping
};

struct PoolJob
{
    // Whose share the job costs: ClientBudget::clientOf its address.
    QByteArray client;
    // Whether the job may take long (a long journal): such jobs never hold
    // every thread, so short ones always find one.
    bool costly = false;
    // The work; what it returns gives the client its answer, once the work
    // has been charged, so the client's next request finds it charged. May
    // throw: then fail answers instead.
    std::function<std::function<void()>()> run;
    // Must not throw.
    std::function<void(Refusal)> refuse;
    std::function<void(const char* what)> fail;
    // Set by post: when the job joined the queue.
    std::chrono::steady_clock::time_point queued;
};

// A fixed set of threads for work too slow for, or waiting too long for,
// the HTTP threads, shared fairly between clients: each client has a queue
// of its own and may fill at most half the pool's; the next job is the
// oldest of the client with the most of its processor share left (among
// equals the clients take turns), so short requests pass long ones. Each
// job's processor time is charged to its client, a client without credit is
// refused, and costly jobs (declared so, or from a client whose last job was
// long) never take every thread or processor.
class WorkerPool
{
public:
    using Clock = std::chrono::steady_clock;

    // metrics, when given, hears of the queue's length and of each job's wait.
    WorkerPool(unsigned threads, std::size_t queueLimit, ClientBudget& budget,
               QueueMetrics* metrics = nullptr);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job, or refuses it at once through job.refuse.
    void post(PoolJob job);
    // Refuses every job not yet started, then waits for the running ones
    // until the deadline; false when some still run then (the threads are
    // left to them, so the process must end without destroying the pool).
    bool stop(Clock::time_point deadline);

private:
    void run();
    // The next job by the clients' standing, or false; under the lock.
    bool takeNext(PoolJob& job);
    void execute(PoolJob& job);

    const std::size_t m_queueLimit;
    const unsigned m_costlyLimit;
    ClientBudget& m_budget;
    QueueMetrics* const m_metrics;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<QByteArray, std::deque<PoolJob>> m_queues;
    // The clients with jobs waiting, in the order of their turns.
    std::deque<QByteArray> m_turns;
    std::size_t m_waiting = 0;
    unsigned m_running = 0;
    unsigned m_costlyRunning = 0;
    bool m_stopping = false;
    bool m_joined = false;
    std::vector<std::thread> m_threads;
};
