// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The lookups under Google Benchmark: the long-lived reader on the workloads, the plain
// search beside it, and the single lookup as the dialog pays for it, each against the
// peer on the same addresses. The repetitions are interleaved at random.
#pragma once

#include "peer.h"
#include "workload.h"

#include "quarnel.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct Measured {
    double value = 0; // ns per iteration
    bool present = false;
};

// Keeps the median of each run's repetitions.
class MedianCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    Measured Get(const std::string& name) const;

private:
    std::map<std::string, Measured> m_results;
};

struct LookupSetup {
    std::string db;     // Quarnel's database
    std::string mmdb;   // the peer's
    std::string coldDb; // copies of them that the single lookups drop from the page cache
    std::string coldMmdb;
    int repetitions = 9;
    int coldLookups = 200; // single lookups on a cold file in each repetition
};

// The readers the long-lived runs use: the C++ reader, the C library's handle over the
// same file (UTF-8), and the peer.
struct Readers {
    Readers() = default;
    ~Readers() { quarnel_close(library); }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;

    CIpLocator quarnel;
    quarnel_db* library = nullptr;
    PeerReader peer;
};

// The addresses that one iteration of a library-many/ run looks up together.
inline constexpr std::size_t kManyGroup = 1024;

// Registers the runs: quarnel/ and peer/ random, ranges, logmix; library/ (quarnel_lookup)
// and library-many/ (quarnel_lookup_many, kManyGroup addresses an iteration) on the same
// three; plain/ random, ranges;
// quarnel/ and peer/ single (a warm file) and cold (a file dropped from the page cache
// before each lookup; a lookup that found pages of it resident counts in NotColdCount()).
void RegisterLookups(const LookupSetup& setup, Readers& readers, const Workload& w);
long NotColdCount();

} // namespace bench
