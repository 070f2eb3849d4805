// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/requestrouter.h"

#include "server/service/clientbudget.h"
#include "server/service/exchangeservice.h"
#include "server/service/requestlog.h"
#include "server/service/workerpool.h"

#include <exception>
#include <memory>

namespace {

// A check body past this (some 3,000 journal days, 20 ms of the theory) may
// hold its thread long: such checks are kept from taking every check thread.
constexpr qsizetype kCostlyCheckBytes = 64 * 1024;

Reply refusalReply(Refusal refusal, bool check)
{
    switch (refusal) {
    case Refusal::QueueFull:
        return check ? ExchangeService::checksQueueFull() : ExchangeService::requestsQueueFull();
    case Refusal::BudgetSpent:
        return ExchangeService::clientOverBudget();
    case Refusal::Stopping:
        break;
    }
    return ExchangeService::serverStopping();
}

} // namespace

void RequestRouter::operator()(HttpRequest request, HttpResponder respond) const
{
    const auto shared = std::make_shared<const HttpRequest>(std::move(request));
    const auto send = [respond, shared](const Reply& reply) {
        const HttpResponse response{reply.status, reply.page, reply.contentType};
        RequestLog::request(*shared, response, reply);
        respond(response);
    };
    const HttpRequest& r = *shared;
    if (r.bodyOverBudget && !r.bodyTooLarge)
        return send(ExchangeService::bodiesOverBudget());
    const ExchangeService& service = m_service;
    const auto answer = [&service, shared, send]() -> std::function<void()> {
        const HttpRequest& r = *shared;
        const Reply reply = service.handle(r.method, r.path, r.body, r.bodyTooLarge);
        return [send, reply] { send(reply); };
    };
    if (r.bodyTooLarge || !ExchangeService::usesDatabase(r.method, r.path)) {
        try {
            answer()();
        } catch (const std::exception& failure) {
            send(ExchangeService::internalFailure(failure.what()));
        } catch (...) {
            send(ExchangeService::internalFailure("unknown exception"));
        }
        return;
    }
    const bool check = ExchangeService::isCheck(r.method, r.path);
    PoolJob job;
    job.client = ClientBudget::clientOf(r.client);
    job.costly = check && r.body.size() > kCostlyCheckBytes;
    job.run = answer;
    job.refuse = [send, check](Refusal refusal) { send(refusalReply(refusal, check)); };
    job.fail = [send](const char* what) { send(ExchangeService::internalFailure(what)); };
    (check ? m_checks : m_requests).post(std::move(job));
}
