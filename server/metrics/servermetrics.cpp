// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/metrics/servermetrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

namespace {

using Seconds = std::chrono::duration<double>;

// From a millisecond to half a minute: the connection time-out and the
// request deadline are 30 s by default, so nothing we time lasts longer.
prometheus::Histogram::BucketBoundaries timeBuckets()
{
    // Boundaries in seconds; slower observations go only into the +Inf bucket.
    return {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};
}

// Indexed by the enums' numeric values in the code below, so the order of each array must follow
// its enum.
constexpr const char* kScriptNames[] = {"account", "check",  "mark", "forecast",
                                        "product", "health", "other"};
constexpr const char* kOutcomeNames[] = {"ok", "refused", "error", "busy"};
constexpr const char* kPoolNames[] = {"checks", "requests"};
constexpr const char* kSideNames[] = {"reads", "writes"};

} // namespace

void QueueMetrics::waiting(std::size_t jobs)
{
    // Null in a QueueMetrics that ServerMetrics did not fill in, which then records nothing.
    if (m_length)
        m_length->Set(double(jobs));
}

void QueueMetrics::waited(std::chrono::steady_clock::duration wait)
{
    if (m_wait)
        m_wait->Observe(Seconds(wait).count());
}

void DatabaseMetrics::call(Side side, Result result, std::chrono::steady_clock::duration took)
{
    const PerSide& counters = m_sides[std::size_t(side)];
    // The constructor fills in all four pointers of a side together, so testing one covers them
    // all.
    if (!counters.wait)
        return;
    // A call refused at once never reached the database, so it is counted but its time is not
    // recorded.
    if (result != Result::NotTried)
        counters.wait->Observe(Seconds(took).count());
    switch (result) {
    case Result::Answered:
        break;
    case Result::Failed:
        counters.failed->Increment();
        break;
    case Result::Unavailable:
        counters.unavailable->Increment();
        break;
    case Result::NotTried:
        counters.notTried->Increment();
        break;
    }
}

ServerMetrics::ServerMetrics() : m_registry(std::make_shared<prometheus::Registry>())
{
    using namespace prometheus;
    // Each Add returns a child series that the registry owns; the raw pointers kept stay valid for
    // as long as m_registry lives, so answered() never looks up labels.
    auto& requests = BuildCounter()
                         .Name("selvane_requests_total")
                         .Help("Requests answered, by the page asked for and how it was answered.")
                         .Register(*m_registry);
    auto& latency = BuildHistogram()
                        .Name("selvane_request_duration_seconds")
                        .Help("Time from the connection's accept to the answer.")
                        .Register(*m_registry);
    // Creates every pair of script and outcome up front, so every series shows up, at zero, from
    // the first scrape.
    for (std::size_t s = 0; s < kScripts; ++s) {
        for (std::size_t o = 0; o < kOutcomes; ++o)
            m_requests[s][o] =
                &requests.Add({{"script", kScriptNames[s]}, {"outcome", kOutcomeNames[o]}});
        m_latency[s] = &latency.Add({{"script", kScriptNames[s]}}, timeBuckets());
    }

    auto& length = BuildGauge()
                       .Name("selvane_queue_jobs")
                       .Help("Jobs waiting for a thread of the pool.")
                       .Register(*m_registry);
    auto& wait = BuildHistogram()
                     .Name("selvane_queue_wait_seconds")
                     .Help("Time a job waited for a thread of the pool.")
                     .Register(*m_registry);
    // The number of queues fixes how many entries of kPoolNames are used.
    for (std::size_t p = 0; p < m_queues.size(); ++p) {
        m_queues[p].m_length = &length.Add({{"pool", kPoolNames[p]}});
        m_queues[p].m_wait = &wait.Add({{"pool", kPoolNames[p]}}, timeBuckets());
    }

    auto& calls = BuildHistogram()
                      .Name("selvane_database_call_seconds")
                      .Help("Time a store's call spent with the database.")
                      .Register(*m_registry);
    auto& errors = BuildCounter()
                       .Name("selvane_database_errors_total")
                       .Help("Store calls that failed: unavailable (not reached or no answer in "
                             "time), failed (any other failure) or not_tried (refused at once "
                             "while the database was found unavailable).")
                       .Register(*m_registry);
    // Each side gets one timing histogram and three error counters, one per kind.
    for (std::size_t s = 0; s < m_database.m_sides.size(); ++s) {
        DatabaseMetrics::PerSide& side = m_database.m_sides[s];
        side.wait = &calls.Add({{"side", kSideNames[s]}}, timeBuckets());
        side.failed = &errors.Add({{"side", kSideNames[s]}, {"kind", "failed"}});
        side.unavailable = &errors.Add({{"side", kSideNames[s]}, {"kind", "unavailable"}});
        side.notTried = &errors.Add({{"side", kSideNames[s]}, {"kind", "not_tried"}});
    }

    // A single unlabelled gauge; it only changes when bodiesInFlight sets it, which happens just
    // before a scrape.
    m_bodies = &BuildGauge()
                    .Name("selvane_request_body_bytes_in_flight")
                    .Help("Bytes of request bodies received and not yet answered.")
                    .Register(*m_registry)
                    .Add({});
}

ServerMetrics::~ServerMetrics() = default;

void ServerMetrics::answered(Script script, Outcome outcome, Clock::duration sinceAccept)
{
    // No bounds check: script and outcome must be below kScripts and kOutcomes.
    m_requests[std::size_t(script)][std::size_t(outcome)]->Increment();
    m_latency[std::size_t(script)]->Observe(Seconds(sinceAccept).count());
}

void ServerMetrics::bodiesInFlight(std::size_t bytes)
{
    m_bodies->Set(double(bytes));
}

std::string ServerMetrics::text() const
{
    // Collect takes a snapshot of every registered family, which is then written out in the
    // Prometheus text format.
    return prometheus::TextSerializer().Serialize(m_registry->Collect());
}
