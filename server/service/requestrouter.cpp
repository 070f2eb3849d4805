// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/requestrouter.h"

#include "server/metrics/servermetrics.h"
#include "server/service/clientbudget.h"
#include "server/service/exchangeservice.h"
#include "server/service/requestlog.h"
#include "server/service/workerpool.h"
#include "wire/wiretypes.h"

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

// By the path alone, compared with the fixed set: a label never holds what
// the client sent.
ServerMetrics::Script scriptOf(const QByteArray& path)
{
    using Script = ServerMetrics::Script;
    if (path == Wire::kAccountPath)
        return Script::Account;
    if (path == Wire::kCheckPath)
        return Script::Check;
    if (path == Wire::kMarkPath)
        return Script::Mark;
    if (path == Wire::kForecastPath)
        return Script::Forecast;
    if (path == Wire::kProductPagePath)
        return Script::Product;
    if (path == kHealthPath)
        return Script::Health;
    return Script::Other;
}

// The log's outcome says what the status alone does not: most refusals of
// the exchange go out as 200 with an error page, and a health check's 503
// means the database, not the load.
ServerMetrics::Outcome outcomeOf(const Reply& reply)
{
    using Outcome = ServerMetrics::Outcome;
    if (reply.outcome.startsWith("health:"))
        return reply.status == 200 ? Outcome::Ok : Outcome::Error;
    if (reply.status == 503)
        return Outcome::Busy;
    if (reply.outcome.startsWith("refused"))
        return Outcome::Refused;
    if (reply.outcome.startsWith("failed") || reply.status >= 500)
        return Outcome::Error;
    return Outcome::Ok;
}

} // namespace

void RequestRouter::operator()(HttpRequest request, HttpResponder respond) const
{
    const auto shared = std::make_shared<const HttpRequest>(std::move(request));
    ServerMetrics* const metrics = m_metrics;
    const auto send = [respond, shared, metrics](const Reply& reply) {
        const HttpResponse response{reply.status, reply.page, reply.contentType};
        RequestLog::request(*shared, response, reply);
        if (metrics) {
            metrics->answered(scriptOf(shared->path), outcomeOf(reply),
                              std::chrono::steady_clock::now() - shared->started);
        }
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
