// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHash>
#include <cstddef>
#include <mutex>

// What each client address may hold at once: connections, and bytes of
// request bodies received but not yet answered. The bodies also share one
// budget for all addresses. An exempt connection (a trusted balancer, which
// speaks for many clients) counts only against the shared budget.
class PeerLimits
{
public:
    PeerLimits(unsigned connectionsPerAddress, std::size_t bodyBudget, std::size_t bodyPerAddress);

    // False when the address already holds all its connections; the
    // connection is then not counted.
    bool connect(const QByteArray& address);
    void disconnect(const QByteArray& address);

    // Counts bytes that have arrived; false, and nothing counted, when they
    // would go past the address's share or the shared budget.
    bool takeBody(const QByteArray& address, bool exempt, std::size_t bytes);
    void giveBody(const QByteArray& address, bool exempt, std::size_t bytes);

    unsigned connectionsPerAddress() const { return m_connectionsPerAddress; }
    // The body bytes held at the moment, by all addresses together.
    std::size_t bodyBytes();

private:
    struct Held
    {
        unsigned connections = 0;
        std::size_t bodyBytes = 0;
    };
    void forgetIfIdle(const QByteArray& address);

    const unsigned m_connectionsPerAddress;
    const std::size_t m_bodyBudget;
    const std::size_t m_bodyPerAddress;
    std::mutex m_mutex;
    std::size_t m_bodyBytes = 0;
    QHash<QByteArray, Held> m_held;
};
