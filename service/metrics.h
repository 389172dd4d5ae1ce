// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The service's metrics, in Prometheus' text format (version 0.0.4). Each thread that
// answers requests counts into its own block, so that counting costs no shared cache
// line; a scrape adds the blocks up.
#pragma once

#include "database.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace quarnel::service {

// The statuses the service answers with; any other is counted as the last.
inline constexpr std::array<unsigned, 8> kCountedStatuses{200, 400, 404, 405, 413, 414, 431, 500};
// The upper bounds of the request duration histogram, in seconds.
inline constexpr std::array<double, 14> kDurationBounds{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                        0.025,  0.05,    0.1,    0.25,  0.5,    1,     5};

struct alignas(64) ThreadMetrics {
    std::array<std::atomic<std::uint64_t>, kCountedStatuses.size() + 1> requests{};
    std::atomic<std::uint64_t> lookups{0};
    std::array<std::atomic<std::uint64_t>, kDurationBounds.size() + 1> durations{}; // per bucket, +Inf last
    std::atomic<std::uint64_t> durationNs{0};

    // Counted by the thread that owns the block only.
    void Count(unsigned status, std::chrono::nanoseconds duration, std::size_t lookupCount);
};

class Metrics {
public:
    explicit Metrics(unsigned threads);
    ThreadMetrics& Thread(unsigned i) { return m_threads[i]; }
    void Reloaded(bool ok) { (ok ? m_reloadsOk : m_reloadsFailed).fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t Reloads(bool ok) const { return (ok ? m_reloadsOk : m_reloadsFailed).load(); }
    // The page of /metrics, with the database in use and the connections held.
    std::string Text(const Database& database, unsigned connections) const;

private:
    unsigned m_count;
    std::unique_ptr<ThreadMetrics[]> m_threads;
    std::atomic<std::uint64_t> m_reloadsOk{0};
    std::atomic<std::uint64_t> m_reloadsFailed{0};
};

} // namespace quarnel::service
