// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/http/peerlimits.h"

PeerLimits::PeerLimits(unsigned connectionsPerAddress, std::size_t bodyBudget,
                       std::size_t bodyPerAddress)
    : m_connectionsPerAddress(connectionsPerAddress), m_bodyBudget(bodyBudget),
      m_bodyPerAddress(bodyPerAddress)
{
}

bool PeerLimits::connect(const QByteArray& address)
{
    std::lock_guard lock(m_mutex);
    // operator[] inserts a zeroed entry for an unseen address; with a per-address limit of 0 such
    // an entry is refused at once and erased again.
    Held& held = m_held[address];
    if (held.connections >= m_connectionsPerAddress) {
        forgetIfIdle(address);
        return false;
    }
    ++held.connections;
    return true;
}

void PeerLimits::disconnect(const QByteArray& address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(address);
    // A connection that was refused, and so never counted, makes the count unchanged here instead
    // of wrapping below zero.
    if (it == m_held.end() || it->connections == 0)
        return;
    --it->connections;
    forgetIfIdle(address);
}

bool PeerLimits::takeBody(const QByteArray& address, bool exempt, std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // The shared budget is checked first, for exempt and non-exempt bytes alike: with a budget of
    // 100, 90 held and 20 more, the call fails.
    if (m_bodyBytes + bytes > m_bodyBudget)
        return false;
    if (!exempt) {
        // Exempt bytes never create an entry for the address.
        Held& held = m_held[address];
        if (held.bodyBytes + bytes > m_bodyPerAddress) {
            // Erases the entry that operator[] just made, if it holds nothing.
            forgetIfIdle(address);
            return false;
        }
        held.bodyBytes += bytes;
    }
    m_bodyBytes += bytes;
    return true;
}

std::size_t PeerLimits::bodyBytes()
{
    std::lock_guard lock(m_mutex);
    return m_bodyBytes;
}

void PeerLimits::giveBody(const QByteArray& address, bool exempt, std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // A clamped subtraction: giving back 15 when 10 are held leaves 0, not a wrapped size_t.
    m_bodyBytes -= std::min(bytes, m_bodyBytes);
    if (exempt)
        return;
    const auto it = m_held.find(address);
    if (it == m_held.end())
        return;
    // Only shrinks the per-address count if the caller passes the same exempt flag it passed to
    // takeBody.
    it->bodyBytes -= std::min(bytes, it->bodyBytes);
    forgetIfIdle(address);
}

// Under the lock: an address that holds nothing takes no memory, however
// many addresses have come and gone.
void PeerLimits::forgetIfIdle(const QByteArray& address)
{
    const auto it = m_held.find(address);
    if (it != m_held.end() && it->connections == 0 && it->bodyBytes == 0)
        m_held.erase(it);
}
