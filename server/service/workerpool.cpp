// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/workerpool.h"

#include "server/metrics/servermetrics.h"
#include "server/service/clientbudget.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

namespace {

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

WorkerPool::WorkerPool(unsigned threads, std::size_t queueLimit, ClientBudget& budget,
                       QueueMetrics* metrics)
    : m_queueLimit(std::max<std::size_t>(1, queueLimit)),
      // Costly jobs are the processor's work: one thread, or processor, stays for the rest.
      m_costlyLimit(std::max(
          1u,
          std::min(std::max(1u, threads), std::max(1u, std::thread::hardware_concurrency())) - 1)),
      m_budget(budget), m_metrics(metrics)
{
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    // Far enough never to come, near enough not to overflow the clock.
    stop(Clock::now() + std::chrono::hours(24 * 365));
}

void WorkerPool::post(PoolJob job)
{
    std::optional<Refusal> refusal;
    if (!m_budget.hasCredit(job.client)) {
        refusal = Refusal::BudgetSpent;
    } else {
        std::lock_guard lock(m_mutex);
        auto queue = m_queues.find(job.client);
        const std::size_t own = queue == m_queues.end() ? 0 : queue->second.size();
        if (m_stopping) {
            refusal = Refusal::Stopping;
        } else if (m_waiting >= m_queueLimit || own >= std::max<std::size_t>(1, m_queueLimit / 2)) {
            refusal = Refusal::QueueFull;
        } else {
            if (queue == m_queues.end()) {
                queue = m_queues.try_emplace(job.client).first;
                m_turns.push_back(job.client);
            }
            job.queued = Clock::now();
            queue->second.push_back(std::move(job));
            ++m_waiting;
            if (m_metrics)
                m_metrics->waiting(m_waiting);
        }
    }
    if (refusal)
        job.refuse(*refusal);
    else
        m_wake.notify_one();
}

bool WorkerPool::stop(Clock::time_point deadline)
{
    std::vector<PoolJob> unstarted;
    {
        std::lock_guard lock(m_mutex);
        if (m_joined)
            return true;
        m_stopping = true;
        for (auto& [client, queue] : m_queues)
            std::move(queue.begin(), queue.end(), std::back_inserter(unstarted));
        m_queues.clear();
        m_turns.clear();
        m_waiting = 0;
        if (m_metrics)
            m_metrics->waiting(0);
    }
    m_wake.notify_all();
    for (PoolJob& job : unstarted)
        job.refuse(Refusal::Stopping);
    {
        std::unique_lock lock(m_mutex);
        if (!m_idle.wait_until(lock, deadline, [this] { return m_running == 0; }))
            return false;
        m_joined = true;
    }
    for (std::thread& thread : m_threads)
        thread.join();
    return true;
}

bool WorkerPool::takeNext(PoolJob& job)
{
    auto chosen = m_turns.end();
    double best = 0;
    bool chosenCostly = false;
    for (auto turn = m_turns.begin(); turn != m_turns.end(); ++turn) {
        const ClientBudget::Standing standing = m_budget.standing(*turn);
        const bool costly = standing.costly || m_queues.find(*turn)->second.front().costly;
        if (costly && m_costlyRunning >= m_costlyLimit)
            continue;
        if (chosen == m_turns.end() || standing.credit > best) {
            chosen = turn;
            best = standing.credit;
            chosenCostly = costly;
        }
    }
    if (chosen == m_turns.end())
        return false;
    auto queue = m_queues.find(*chosen);
    job = std::move(queue->second.front());
    job.costly = chosenCostly;
    queue->second.pop_front();
    --m_waiting;
    if (m_metrics) {
        m_metrics->waiting(m_waiting);
        m_metrics->waited(Clock::now() - job.queued);
    }
    // Among equals the clients take turns: one served goes to the back.
    const QByteArray client = *chosen;
    m_turns.erase(chosen);
    if (queue->second.empty())
        m_queues.erase(queue);
    else
        m_turns.push_back(client);
    return true;
}

void WorkerPool::run()
{
    for (;;) {
        PoolJob job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || takeNext(job); });
            if (!job.run)
                return;
            ++m_running;
            m_costlyRunning += job.costly ? 1 : 0;
        }
        execute(job);
        {
            std::lock_guard lock(m_mutex);
            --m_running;
            m_costlyRunning -= job.costly ? 1 : 0;
        }
        // A costly slot may have come free for another thread, or stop waits.
        m_wake.notify_all();
        m_idle.notify_all();
    }
}

// Nothing a job throws may end the thread, and with it the process: the
// client gets an answer whatever happens.
void WorkerPool::execute(PoolJob& job)
{
    try {
        // Credit may have run out while the job waited.
        if (!m_budget.hasCredit(job.client))
            return job.refuse(Refusal::BudgetSpent);
        const double started = threadCpuSeconds();
        std::function<void()> answer;
        std::optional<std::string> failure;
        try {
            answer = job.run();
        } catch (const std::exception& thrown) {
            failure = thrown.what();
        } catch (...) {
            failure = "unknown exception";
        }
        m_budget.charge(job.client, threadCpuSeconds() - started);
        if (failure)
            job.fail(failure->c_str());
        else
            answer();
    } catch (...) {
        // Not even the error page could be made (no memory): the connection
        // waits for the server's stop, which closes it; the thread lives on.
    }
}
