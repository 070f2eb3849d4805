// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/http/httpdaemon.h"

class ExchangeService;
class WorkerPool;

// Where each request is answered: checks and markings, the theory's slow
// work, on the check pool; everything else on the HTTP thread that read it.
// Every answer is logged as it goes out.
class RequestRouter
{
public:
    RequestRouter(const ExchangeService& service, WorkerPool& checks)
        : m_service(service), m_checks(checks)
    {
    }

    void operator()(HttpRequest request, HttpResponder respond) const;

private:
    const ExchangeService& m_service;
    WorkerPool& m_checks;
};
