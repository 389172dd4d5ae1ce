// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The service's metrics (see metrics.h).
#include "metrics.h"

#include <cstdio>

namespace quarnel::service {
namespace {

// Answers are counted in per-thread blocks, and a scrape adds the blocks up into one text in the
// Prometheus exposition format. Count is the write path and Text the read path. They meet only in
// relaxed atomics, so neither waits for the other, but a scrape during traffic may see an answer
// in one counter and not yet in another.
constexpr auto kRelaxed = std::memory_order_relaxed;

// A second thread counting into the same block would lose counts: both could load 5 and both store
// 6.
void Add(std::atomic<std::uint64_t>& counter, std::uint64_t n) {
    // One writer per block: a plain load and store is enough, and cheaper than an add.
    counter.store(counter.load(kRelaxed) + n, kRelaxed);
}

// Nine significant digits keep a bound such as 0.0025 free of binary rounding tails; a long sum is
// rounded, 1234567.891 to 1234567.89.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace

void ThreadMetrics::Count(unsigned status, std::chrono::nanoseconds duration, std::size_t lookupCount) {
    std::size_t code = 0;
    // A status not in the list stops at the slot past its end, which Text labels "other".
    while (code < kCountedStatuses.size() && kCountedStatuses[code] != status) {
        ++code;
    }
    Add(requests[code], 1);
    Add(lookups, lookupCount);
    const double seconds = std::chrono::duration<double>(duration).count();
    std::size_t bucket = 0;
    // The bounds must ascend. A duration equal to a bound stays in that bucket, as the label le
    // (less or equal) demands: with bounds 0.25 and 0.5, 0.25 s goes to slot 0, 0.3 s to slot 1
    // and 0.7 s to the extra last slot.
    while (bucket < kDurationBounds.size() && seconds > kDurationBounds[bucket]) {
        ++bucket;
    }
    Add(durations[bucket], 1);
    // Whole nanoseconds add up without rounding; Text turns them into seconds. A negative duration
    // would wrap to a huge count.
    Add(durationNs, static_cast<std::uint64_t>(duration.count()));
}

Metrics::Metrics(unsigned threads) : m_count(threads), m_threads(new ThreadMetrics[threads]) {}

std::string Metrics::Text(const Database& database, unsigned connections) const {
    std::array<std::uint64_t, kCountedStatuses.size() + 1> requests{};
    std::array<std::uint64_t, kDurationBounds.size() + 1> durations{};
    std::uint64_t lookups = 0;
    std::uint64_t durationNs = 0;
    for (unsigned t = 0; t < m_count; ++t) {
        const ThreadMetrics& m = m_threads[t];
        for (std::size_t i = 0; i < requests.size(); ++i) {
            requests[i] += m.requests[i].load(kRelaxed);
        }
        for (std::size_t i = 0; i < durations.size(); ++i) {
            durations[i] += m.durations[i].load(kRelaxed);
        }
        lookups += m.lookups.load(kRelaxed);
        durationNs += m.durationNs.load(kRelaxed);
    }

    std::string out;
    out += "# HELP quarnel_http_requests_total HTTP requests answered, by status code.\n"
           "# TYPE quarnel_http_requests_total counter\n";
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string code = i < kCountedStatuses.size() ? std::to_string(kCountedStatuses[i]) : "other";
        out += "quarnel_http_requests_total{code=\"" + code + "\"} " + std::to_string(requests[i]) + "\n";
    }
    out += "# HELP quarnel_lookups_total Addresses looked up.\n"
           "# TYPE quarnel_lookups_total counter\n"
           "quarnel_lookups_total " +
           std::to_string(lookups) + "\n";
    out += "# HELP quarnel_database_reloads_total Reloads of the database, by result.\n"
           "# TYPE quarnel_database_reloads_total counter\n"
           "quarnel_database_reloads_total{result=\"ok\"} " +
           std::to_string(Reloads(true)) +
           "\n"
           "quarnel_database_reloads_total{result=\"failed\"} " +
           std::to_string(Reloads(false)) + "\n";
    out += "# HELP quarnel_database_entries Index entries of the database in use.\n"
           "# TYPE quarnel_database_entries gauge\n"
           "quarnel_database_entries " +
           std::to_string(database.entries) + "\n";
    out += "# HELP quarnel_http_connections Connections held.\n"
           "# TYPE quarnel_http_connections gauge\n"
           "quarnel_http_connections " +
           std::to_string(connections) + "\n";
    out += "# HELP quarnel_http_request_duration_seconds Time from a whole request to its answer.\n"
           "# TYPE quarnel_http_request_duration_seconds histogram\n";
    std::uint64_t cumulative = 0;
    // Count raises one slot per answer, while the format wants running totals: slots 3, 2, 1 are
    // written as 3, 5, 6, the last as +Inf.
    for (std::size_t i = 0; i < durations.size(); ++i) {
        cumulative += durations[i];
        const std::string bound = i < kDurationBounds.size() ? Number(kDurationBounds[i]) : "+Inf";
        out +=
            "quarnel_http_request_duration_seconds_bucket{le=\"" + bound + "\"} " + std::to_string(cumulative) + "\n";
    }
    out += "quarnel_http_request_duration_seconds_sum " + Number(static_cast<double>(durationNs) / 1e9) + "\n";
    // Taken from the buckets, not from the requests, so that it equals the +Inf bucket even when
    // answers are counted during the scrape.
    out += "quarnel_http_request_duration_seconds_count " + std::to_string(cumulative) + "\n";
    return out;
}

} // namespace quarnel::service
