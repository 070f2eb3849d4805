// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <chrono>
#include <mutex>
#include <unordered_map>

// The processor time each client may take for the requests that read the
// database or grow with a journal: a share per minute that comes back
// steadily, so a burst is allowed but a client that keeps sending long
// checks pays with its own waits and refusals, not with everybody's. Also
// what the pools serve first: the client with the most of its share left.
// Shared by the pools; thread-safe.
class ClientBudget
{
public:
    using Clock = std::chrono::steady_clock;

    // secondsPerMinute 0: the shares still order the clients, but no client
    // is ever refused.
    explicit ClientBudget(double secondsPerMinute);

    // Whom a request is charged to: the address, an IPv6 one by its /64,
    // which one machine usually has whole.
    static QByteArray clientOf(const QHostAddress& address);

    struct Standing
    {
        // Processor seconds of its share left; below 0 when in debt.
        double credit = 0;
        // Its last request took long: its next one probably will too.
        bool costly = false;
    };
    Standing standing(const QByteArray& client, Clock::time_point now = Clock::now());
    // Whether the client may have more work done now.
    bool hasCredit(const QByteArray& client, Clock::time_point now = Clock::now());
    // What one of its requests cost.
    void charge(const QByteArray& client, double cpuSeconds, Clock::time_point now = Clock::now());

private:
    struct Account
    {
        double credit = 0;
        double lastCost = 0;
        Clock::time_point updated;
    };
    // The account brought up to now; under the lock.
    Account& current(const QByteArray& client, Clock::time_point now);
    void forgetSettled(Clock::time_point now);

    const double m_perMinute;
    const bool m_enforced;
    std::mutex m_mutex;
    std::unordered_map<QByteArray, Account> m_accounts;
    Clock::time_point m_lastSweep;
};
