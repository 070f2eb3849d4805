// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "theory/theory.h"
#include "wire/wireserver.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>

class StorePerThread;

// What the server answers, and what the request log says about it.
struct Reply
{
    int status = 200;
    QByteArray page;
    QByteArray contentType = "text/html; charset=windows-1251";
    // The first digits of the account key, never the whole key.
    QString account;
    // "created", "check 87", "refused: bad uid" ...
    QByteArray outcome;
};

// The largest request body the server reads.
inline constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;
// The most work one check may take: journal days times candidate periods.
// A whole life's journal with the default periods stays well inside (about
// 0.75e9 for 40,000 days from 1900); a wide --periods range may not.
inline constexpr double kMaxCheckWork = 1e9;

// The balancer's health check, not part of the program's wire: 200 when the
// database answered a trivial query within the bound, 503 otherwise.
inline constexpr char kHealthPath[] = "/health";
inline constexpr std::chrono::milliseconds kHealthBound{2000};

struct ServiceSettings
{
    Theory::PeriodRange periods;
    QString publishedVersion;
};

// The exchange server's requests, from the body's bytes to the answer page.
// Safe to call from several threads at once: each uses its own store.
class ExchangeService
{
public:
    ExchangeService(ServiceSettings settings, StorePerThread& stores);

    // bodyTooLarge: the body went past the limit and was not kept.
    Reply handle(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                 bool bodyTooLarge) const;

    // A request for one of the four scripts, or the health check: it reads or
    // writes the database, so it runs on a pool thread with its connection.
    static bool usesDatabase(const QByteArray& method, const QByteArray& path);
    // A check or marking: the theory's slow work.
    static bool isCheck(const QByteArray& method, const QByteArray& path);
    // The answers when the server cannot take the request now (503).
    static Reply bodiesOverBudget();
    static Reply checksQueueFull();
    static Reply requestsQueueFull();
    static Reply clientOverBudget();
    static Reply serverStopping();
    // The answer when a request failed in a way nobody foresaw (500).
    static Reply internalFailure(const char* what);

private:
    Reply post(const QByteArray& path, const QByteArray& body) const;
    Reply account(const QList<Wire::FormField>& fields) const;
    Reply judge(const QList<Wire::FormField>& fields, bool marking) const;
    Reply forecast(const QList<Wire::FormField>& fields) const;
    Reply health() const;

    ServiceSettings m_settings;
    StorePerThread& m_stores;
};
