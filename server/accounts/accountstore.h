// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "wire/wiretypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// What the server keeps per account. The uid is the account key as 32
// uppercase hexadecimal digits.
struct AccountRecord
{
    QDateTime birthday;
    int compatible = 0;
    // The best period of the last check or marking; absent before the first.
    std::optional<double> period;
    // Oldest day first; filled only when asked for.
    QList<Wire::DayLevel> journal;
};

// The server's storage, kept behind this one interface so another database
// can take over later. One object serves one thread; each call that writes
// is one transaction, and a failure throws AppError with a detail for the log.
class AccountStore
{
public:
    virtual ~AccountStore() = default;

    virtual std::optional<AccountRecord> account(const QString& uid, bool withJournal) = 0;
    // Creates the account unless the uid is known; false (and nothing changed)
    // when it was.
    virtual bool createAccount(const QString& uid, const QDateTime& birthday) = 0;
    // Removes the account and its journal; nothing happens for an unknown uid.
    virtual void deleteAccount(const QString& uid) = 0;
    // Replaces the journal and stores the percentage and period it earned;
    // false (and nothing changed) when the account no longer exists.
    virtual bool storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal,
                                int compatible, double period) = 0;
    // Asks the database a trivial question; throws AppError when it does not
    // answer within the time given (or at all), for the health check.
    virtual void probe(std::chrono::milliseconds within) = 0;
};
