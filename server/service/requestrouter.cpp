// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/requestrouter.h"

#include "server/service/exchangeservice.h"
#include "server/service/requestlog.h"
#include "server/service/workerpool.h"

#include <memory>

void RequestRouter::operator()(HttpRequest request, HttpResponder respond) const
{
    const auto send = [respond](const HttpRequest& request, const Reply& reply) {
        const HttpResponse response{reply.status, reply.page, reply.contentType};
        RequestLog::request(request, response, reply);
        respond(response);
    };
    if (request.bodyOverBudget && !request.bodyTooLarge)
        return send(request, ExchangeService::bodiesOverBudget());
    if (!request.bodyTooLarge && ExchangeService::isCheck(request.method, request.path)) {
        auto shared = std::make_shared<HttpRequest>(std::move(request));
        const ExchangeService& service = m_service;
        const bool queued = m_checks.tryPost([&service, shared, send] {
            send(*shared, service.handle(shared->method, shared->path, shared->body, false));
        });
        if (!queued)
            send(*shared, ExchangeService::checksQueueFull());
        return;
    }
    send(request,
         m_service.handle(request.method, request.path, request.body, request.bodyTooLarge));
}
