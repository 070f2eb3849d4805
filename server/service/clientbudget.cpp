// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/clientbudget.h"

#include <algorithm>

namespace {

constexpr std::chrono::seconds kSweepEvery{60};
// Without a budget the clients are still ordered by a share of this size.
constexpr double kOrderingShare = 3;
// A request that took this long held its thread long enough to count as costly.
constexpr double kCostlySeconds = 0.01;

} // namespace

ClientBudget::ClientBudget(double secondsPerMinute)
    : m_perMinute(secondsPerMinute > 0 ? secondsPerMinute : kOrderingShare),
      m_enforced(secondsPerMinute > 0)
{
}

QByteArray ClientBudget::clientOf(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString().toLatin1();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString().toLatin1();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return QHostAddress(bytes).toString().toLatin1() + "/64";
}

ClientBudget::Account& ClientBudget::current(const QByteArray& client, Clock::time_point now)
{
    const auto [found, fresh] = m_accounts.try_emplace(client);
    Account& account = found->second;
    if (fresh) {
        account.credit = m_perMinute;
    } else {
        const double minutes = std::chrono::duration<double>(now - account.updated).count() / 60;
        account.credit = std::min(m_perMinute, account.credit + minutes * m_perMinute);
    }
    account.updated = now;
    return account;
}

ClientBudget::Standing ClientBudget::standing(const QByteArray& client, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const Account& account = current(client, now);
    return {account.credit, account.lastCost >= kCostlySeconds};
}

bool ClientBudget::hasCredit(const QByteArray& client, Clock::time_point now)
{
    return !m_enforced || standing(client, now).credit > 0;
}

void ClientBudget::charge(const QByteArray& client, double cpuSeconds, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    Account& account = current(client, now);
    account.credit -= cpuSeconds;
    account.lastCost = cpuSeconds;
    forgetSettled(now);
}

// A client whose share has come back whole is as good as new: forgotten, so
// the table holds only the clients of the last minute or so.
void ClientBudget::forgetSettled(Clock::time_point now)
{
    if (now - m_lastSweep < kSweepEvery)
        return;
    m_lastSweep = now;
    std::erase_if(m_accounts, [&](const auto& entry) {
        const double minutes =
            std::chrono::duration<double>(now - entry.second.updated).count() / 60;
        return entry.second.credit + minutes * m_perMinute >= m_perMinute &&
               entry.second.lastCost < kCostlySeconds;
    });
}
