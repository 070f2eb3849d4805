// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/accounts/accountstore.h"
#include "server/accounts/watchedstore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

// One store per worker thread, opened on the thread's first request: SQLite
// connections are never shared, and no request waits for another thread's
// connection. The stores share what they learn of the database's health.
class StorePerThread
{
public:
    using Factory = std::function<std::unique_ptr<AccountStore>()>;
    explicit StorePerThread(Factory factory, DatabaseMetrics* metrics = nullptr)
        : m_factory(std::move(factory))
    {
        m_watch->metrics = metrics;
    }

    AccountStore& local()
    {
        const std::thread::id me = std::this_thread::get_id();
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_stores.find(me);
            if (found != m_stores.end())
                return *found->second;
        }
        // Opening may take a while (schema, busy database): not under the lock.
        auto store = std::make_unique<WatchedStore>(m_factory(), m_watch);
        std::lock_guard lock(m_mutex);
        return *m_stores.emplace(me, std::move(store)).first->second;
    }

private:
    Factory m_factory;
    std::shared_ptr<DatabaseWatch> m_watch = std::make_shared<DatabaseWatch>();
    std::mutex m_mutex;
    std::unordered_map<std::thread::id, std::unique_ptr<AccountStore>> m_stores;
};
