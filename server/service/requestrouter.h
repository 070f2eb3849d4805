// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/http/httpdaemon.h"

class ExchangeService;
class ServerMetrics;
class WorkerPool;

// Where each request is answered. The HTTP threads answer only what costs
// the same whatever the database holds (the product page, refusals of the
// request line or body); everything that reads or writes the database, or
// grows with a journal, goes to a pool shared fairly between clients: checks
// and markings to one, account and forecast requests to the other. Every
// answer is logged (and counted, when metrics are given) as it goes out, and
// nothing a request throws gets past.
class RequestRouter
{
public:
    RequestRouter(const ExchangeService& service, WorkerPool& checks, WorkerPool& requests,
                  ServerMetrics* metrics = nullptr)
        : m_service(service), m_checks(checks), m_requests(requests), m_metrics(metrics)
    {
    }

    void operator()(HttpRequest request, HttpResponder respond) const;

private:
    const ExchangeService& m_service;
    WorkerPool& m_checks;
    WorkerPool& m_requests;
    ServerMetrics* m_metrics;
};
