// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The lookup runs.
#include "lookup_runs.h"

#include "cold_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {

// Registers timed lookups for several readers and keeps one time per benchmark name for the caller
// to fetch. RegisterLookups only hands closures to the benchmark library; they run later, when the
// library is started, and the library then passes the results to ReportRuns, so Get has an answer
// only after that. The warm runs share readers that are already open, the single runs open and
// close a reader in each iteration, and the cold runs also drop the file from the page cache
// before each one.
void MedianCollector::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
        // The function name lacks the suffixes that the library adds for iterations or the kind of
        // time, so results are found under exactly the name that was registered.
        const std::string name = run.run_name.function_name;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        // With repetitions the median is kept and mean or deviation passed over; a lone repetition
        // yields no aggregates, so its own run is taken instead.
        if (median || single) {
            // The figure must come from the clock the benchmark was set to use: manual times are
            // stored as real time, and a benchmark with neither setting is measured in CPU time.
            const double perIteration = run.run_name.time_type == "real_time" || run.run_name.time_type == "manual_time"
                                            ? run.GetAdjustedRealTime()
                                            : run.GetAdjustedCPUTime();
            m_results[name] = {perIteration, true};
        }
        if (run.run_type == Run::RT_Iteration) {
            std::fprintf(stderr, ".");
        }
    }
}

void MedianCollector::Finalize() {
    std::fprintf(stderr, "\n");
}

// A name without a result gives a default Measured rather than an error.
Measured MedianCollector::Get(const std::string& name) const {
    auto it = m_results.find(name);
    return it == m_results.end() ? Measured{} : it->second;
}

namespace {

// The peer's answer copied out, as Quarnel's lookup writes its text into a buffer.
int CopyOut(std::string_view code, char* out, std::size_t size) {
    // One byte is kept for the terminator: a buffer of 8 takes 7 bytes of text and refuses 8. On
    // refusal the buffer is left untouched.
    if (code.empty() || code.size() >= size) {
        return 0;
    }
    std::memcpy(out, code.data(), code.size());
    out[code.size()] = '\0';
    return 1;
}

// Counts over all cold runs of both readers and is never reset.
long g_notCold = 0;

// Times body once per iteration, each on a file dropped from the page cache just before.
template <typename Body> void ColdRun(benchmark::State& state, const std::string& path, Body body) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // Dropping the pages happens before the clock starts, so its cost stays out of the result.
        // An iteration whose pages did not all go is still timed, but counted.
        if (DropFromCache(path) != 0) {
            ++g_notCold;
        }
        const auto start = Clock::now();
        body();
        // This time counts only because the cold benchmarks are registered with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

} // namespace

long NotColdCount() {
    return g_notCold;
}

// The closures hold references to setup, the readers and the workload, and pointers to its address
// lists, so all of these must outlive the benchmark run, not just this call.
void RegisterLookups(const LookupSetup& setup, Readers& r, const Workload& w) {
    auto quarnelLookup = [&r](benchmark::State& state, const std::vector<std::uint32_t>* addresses) {
        char out[kLocationBufferSize];
        // Starts at zero on each call, so every repetition walks the same addresses in the same
        // order.
        std::size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(r.quarnel.LookupAddress((*addresses)[i], out, sizeof out));
            // Makes the compiler treat the text in the buffer as read, so that writing it cannot
            // be optimized away.
            benchmark::ClobberMemory();
            // Wraps with a compare, which keeps a division out of the measured time.
            if (++i == addresses->size()) {
                i = 0;
            }
        }
    };
    auto libraryLookup = [&r](benchmark::State& state, const std::vector<std::uint32_t>* addresses) {
        quarnel_location location;
        std::size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(quarnel_lookup(r.library, (*addresses)[i], &location));
            benchmark::DoNotOptimize(location);
            benchmark::ClobberMemory();
            if (++i == addresses->size()) {
                i = 0;
            }
        }
    };
    auto libraryMany = [&r](benchmark::State& state, const std::vector<std::uint32_t>* addresses) {
        std::vector<quarnel_location> locations(kManyGroup);
        std::size_t i = 0;
        // One iteration covers kManyGroup lookups, so its time is that of a group, not of one
        // address. The list must hold at least one full group.
        for (auto _ : state) {
            benchmark::DoNotOptimize(
                quarnel_lookup_many(r.library, addresses->data() + i, kManyGroup, locations.data()));
            benchmark::ClobberMemory();
            i += kManyGroup;
            // Only full groups are passed: with groups of 4 and 10 addresses, i goes 0, 4 and back
            // to 0, and the last two are never looked up.
            if (i + kManyGroup > addresses->size()) {
                i = 0;
            }
        }
    };
    auto plainLookup = [&r](benchmark::State& state, const std::vector<std::uint32_t>* addresses) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            const std::uint32_t address = (*addresses)[i];
            // Runs the search and the decoding as two calls, with the plain search in the first.
            benchmark::DoNotOptimize(r.quarnel.DecodeRecord(r.quarnel.FindRecordPlain(address), out, sizeof out));
            benchmark::ClobberMemory();
            if (++i == addresses->size()) {
                i = 0;
            }
        }
    };
    auto peerLookup = [&r](benchmark::State& state, const std::vector<sockaddr_in>* addresses) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(CopyOut(r.peer.Lookup((*addresses)[i]), out, sizeof out));
            benchmark::ClobberMemory();
            if (++i == addresses->size()) {
                i = 0;
            }
        }
    };
    auto quarnelSingle = [&setup, &w](benchmark::State& state) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            // Construction, opening and closing are all inside the timed loop, as the cost of one
            // lookup from nothing is wanted here.
            CIpLocator locator;
            locator.Open(setup.db.c_str());
            benchmark::DoNotOptimize(locator.LookupText(w.randomText[i].c_str(), out, sizeof out));
            locator.Close();
            if (++i == w.randomText.size()) {
                i = 0;
            }
        }
    };
    auto peerSingle = [&setup, &w](benchmark::State& state) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            PeerReader peer;
            if (!peer.Open(setup.mmdb.c_str())) {
                // Marks the run as failed, so that no time is reported for lookups that did not
                // happen.
                state.SkipWithError("cannot open the peer's database");
                break;
            }
            benchmark::DoNotOptimize(CopyOut(peer.LookupText(w.randomText[i].c_str()), out, sizeof out));
            peer.Close();
            if (++i == w.randomText.size()) {
                i = 0;
            }
        }
    };
    auto quarnelCold = [&setup, &w](benchmark::State& state) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        ColdRun(state, setup.coldDb, [&] {
            CIpLocator locator;
            locator.Open(setup.coldDb.c_str());
            benchmark::DoNotOptimize(locator.LookupText(w.randomText[i].c_str(), out, sizeof out));
            locator.Close();
            // The index lives outside ColdRun's loop and is captured by reference, so each
            // iteration moves on to the next text.
            i = (i + 1) % w.randomText.size();
        });
    };
    auto peerCold = [&setup, &w](benchmark::State& state) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        ColdRun(state, setup.coldMmdb, [&] {
            PeerReader peer;
            if (peer.Open(setup.coldMmdb.c_str())) {
                benchmark::DoNotOptimize(CopyOut(peer.LookupText(w.randomText[i].c_str()), out, sizeof out));
            }
            peer.Close();
            i = (i + 1) % w.randomText.size();
        });
    };
    auto setUp = [&setup](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kNanosecond)->Repetitions(setup.repetitions)->ReportAggregatesOnly(true);
    };
    // Quarnel's and the peer's runs alternate, so that the machine's load falls on both.
    setUp(benchmark::RegisterBenchmark("quarnel/random", quarnelLookup, &w.random));
    setUp(benchmark::RegisterBenchmark("peer/random", peerLookup, &w.randomSock));
    setUp(benchmark::RegisterBenchmark("quarnel/ranges", quarnelLookup, &w.inRanges));
    setUp(benchmark::RegisterBenchmark("peer/ranges", peerLookup, &w.inRangesSock));
    setUp(benchmark::RegisterBenchmark("quarnel/logmix", quarnelLookup, &w.logMix));
    setUp(benchmark::RegisterBenchmark("peer/logmix", peerLookup, &w.logMixSock));
    setUp(benchmark::RegisterBenchmark("library/random", libraryLookup, &w.random));
    setUp(benchmark::RegisterBenchmark("library/ranges", libraryLookup, &w.inRanges));
    setUp(benchmark::RegisterBenchmark("library/logmix", libraryLookup, &w.logMix));
    setUp(benchmark::RegisterBenchmark("library-many/random", libraryMany, &w.random));
    setUp(benchmark::RegisterBenchmark("library-many/ranges", libraryMany, &w.inRanges));
    setUp(benchmark::RegisterBenchmark("library-many/logmix", libraryMany, &w.logMix));
    setUp(benchmark::RegisterBenchmark("plain/random", plainLookup, &w.random));
    setUp(benchmark::RegisterBenchmark("plain/ranges", plainLookup, &w.inRanges));
    // Real time includes waits for the system while the file is opened and read, which CPU time
    // would miss.
    setUp(benchmark::RegisterBenchmark("quarnel/single", quarnelSingle)->UseRealTime());
    setUp(benchmark::RegisterBenchmark("peer/single", peerSingle)->UseRealTime());
    // The iteration count is fixed because the library would otherwise choose it from the measured
    // time alone, which leaves out the cost of dropping the pages.
    setUp(benchmark::RegisterBenchmark("quarnel/cold", quarnelCold)->UseManualTime()->Iterations(setup.coldLookups));
    setUp(benchmark::RegisterBenchmark("peer/cold", peerCold)->UseManualTime()->Iterations(setup.coldLookups));
}

} // namespace bench
