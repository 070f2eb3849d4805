// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads with a bounded queue, for work too slow for the HTTP
// threads: while it runs, their other connections keep being served. Jobs
// must not throw. Stopping runs every job still queued, then joins.
class WorkerPool
{
public:
    WorkerPool(unsigned threads, std::size_t queueLimit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False, and the job is not taken, when queueLimit jobs already wait or
    // the pool has stopped.
    bool tryPost(std::function<void()> job);
    // Runs what is queued and joins the threads; the destructor does it too.
    void stop();

private:
    void run();

    const std::size_t m_queueLimit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
