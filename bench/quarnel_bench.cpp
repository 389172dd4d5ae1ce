// quarnel-bench: Quarnel side by side with libmaxminddb, in one run and on the same
// addresses, and one table of the figures.
//
//   quarnel-bench --db FILE --mmdb FILE --data-dir DIR [--out-dir DIR] [--repetitions N]
//                 [--batch-runs N] [--lines N,N...] [--build-runs N] [-- BUILD COMMAND...]
//
// Lookups and the single lookup run under Google Benchmark (lookup_runs.h, medians of the
// repetitions); every batch runs in a child process of its own (batch_runs.h); the build
// command, when given, is timed as a whole. The peer lives in peer.h, the measurements of
// a process in process.h, the table in report.h.
#include "batch_runs.h"
#include "lookup_runs.h"
#include "process.h"
#include "report.h"
#include "workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

struct Options {
    std::string db;
    std::string mmdb;
    std::string dataDir = ".";
    // Batch output goes to memory (tmpfs) where there is one, so that the disk's write-back
    // does not weigh on whichever run happens to meet it.
    std::string outDir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ".";
    int repetitions = 9;
    int batchRuns = 5;
    std::vector<unsigned long> lines{1000000, 10000000};
    int buildRuns = 3;
    std::vector<std::string> buildCommand;
    std::vector<std::string> benchmarkFlags; // --benchmark_... passed on to Google Benchmark
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Fail(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--db") {
            o.db = value();
        } else if (arg == "--mmdb") {
            o.mmdb = value();
        } else if (arg == "--data-dir") {
            o.dataDir = value();
        } else if (arg == "--out-dir") {
            o.outDir = value();
        } else if (arg == "--repetitions") {
            o.repetitions = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--batch-runs") {
            o.batchRuns = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--build-runs") {
            o.buildRuns = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--lines") {
            o.lines.clear();
            std::istringstream s(value());
            std::string item;
            while (std::getline(s, item, ',')) {
                o.lines.push_back(std::strtoul(item.c_str(), nullptr, 10));
            }
        } else if (arg.rfind("--benchmark_", 0) == 0) {
            o.benchmarkFlags.push_back(arg);
        } else if (arg == "--") {
            for (++i; i < argc; ++i) {
                o.buildCommand.emplace_back(argv[i]);
            }
        } else {
            Fail("unknown option " + arg);
        }
    }
    if (o.db.empty() || o.mmdb.empty()) {
        Fail("usage: quarnel-bench --db FILE --mmdb FILE [--data-dir DIR] [--out-dir DIR] [--repetitions N] "
             "[--batch-runs N] [--lines N,N] [--build-runs N] [-- BUILD COMMAND...]");
    }
    return o;
}

// Runs the registered benchmarks with their repetitions interleaved at random, so that a
// spell of load on the shared machine is spread over both sides instead of falling on one.
void RunBenchmarks(const char* self, const Options& o, MedianCollector* collector) {
    std::vector<std::string> args{self, "--benchmark_enable_random_interleaving=true"};
    args.insert(args.end(), o.benchmarkFlags.begin(), o.benchmarkFlags.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    benchmark::Initialize(&argc, argv.data());
    benchmark::RunSpecifiedBenchmarks(collector);
}

struct BatchResult {
    unsigned long lines;
    double ours, peer;     // lines per second
    double oursKb, peerKb; // peak resident kB beyond the mapped database
};

// Each batch size, the two sides alternating, batchRuns times; medians.
std::vector<BatchResult> RunBatches(const Options& o, const std::vector<std::string>& lineFiles) {
    std::vector<BatchResult> batches;
    const std::string out = o.outDir + "/quarnel-bench-" + std::to_string(getpid()) + ".txt";
    for (std::size_t k = 0; k < o.lines.size(); ++k) {
        std::vector<double> ours, peer, oursKb, peerKb;
        for (int run = 0; run < o.batchRuns; ++run) {
            const BatchFigures q = RunBatchChild("quarnel", o.db, lineFiles[k], out);
            const BatchFigures m = RunBatchChild("peer", o.mmdb, lineFiles[k], out);
            ours.push_back(static_cast<double>(o.lines[k]) / q.seconds);
            peer.push_back(static_cast<double>(o.lines[k]) / m.seconds);
            oursKb.push_back(static_cast<double>(q.peakKb - q.mappedKb));
            peerKb.push_back(static_cast<double>(m.peakKb - m.mappedKb));
            std::fprintf(stderr, ".");
        }
        std::fprintf(stderr, "\n");
        batches.push_back({o.lines[k], Median(ours), Median(peer), Median(oursKb), Median(peerKb)});
    }
    return batches;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], kChildBatchFlag) == 0) {
        return ChildMain(argv[2], argv[3], argv[4], argv[5]);
    }
    const Options o = ParseOptions(argc, argv);
    const std::string loadBefore = LoadAverage();

    Readers readers;
    if (!readers.quarnel.Open(o.db.c_str())) {
        Fail("cannot open " + o.db + ": " + LocatorErrorText(readers.quarnel.GetLastError()));
    }
    if (!readers.peer.Open(o.mmdb.c_str())) {
        Fail("cannot open " + o.mmdb);
    }
    std::fprintf(stderr, "quarnel-bench: preparing 1M addresses and the line files\n");
    const Workload w = MakeWorkload(readers.quarnel);
    std::vector<std::string> lineFiles;
    for (unsigned long count : o.lines) {
        lineFiles.push_back(LinesFile(o.dataDir, w, count));
    }

    std::fprintf(stderr, "quarnel-bench: lookups and single lookups, %d repetitions each\n", o.repetitions);
    const LookupSetup setup{o.db, o.mmdb, o.repetitions};
    RegisterLookups(setup, readers, w);
    MedianCollector collector;
    RunBenchmarks(argv[0], o, &collector);

    std::fprintf(stderr, "quarnel-bench: batches, %d runs each\n", o.batchRuns);
    const std::vector<BatchResult> batches = RunBatches(o, lineFiles);

    std::vector<double> buildSeconds;
    if (!o.buildCommand.empty()) {
        std::fprintf(stderr, "quarnel-bench: building the database, %d runs\n", o.buildRuns);
        for (int run = 0; run < o.buildRuns; ++run) {
            double seconds = 0;
            RunChild(o.buildCommand, &seconds);
            buildSeconds.push_back(seconds);
        }
    }
    const std::string loadAfter = LoadAverage();

    Table t;
    auto lookupRow = [&](const std::string& what, const char* ours, const char* peer, bool target) {
        const Measured q = collector.Get(ours);
        const Measured m = collector.Get(peer);
        const double ratio = m.value / q.value;
        t.Row(what, Fixed(q.value, 1), Fixed(m.value, 1), Fixed(ratio, 2) + "x",
              target ? ">= 3x faster: " + Verdict(ratio >= 3.0) : "(plain search, for comparison)");
    };
    lookupRow("lookup, 1M random addresses (ns)", "quarnel/random", "peer/random", true);
    lookupRow("lookup, 1M addresses in ranges (ns)", "quarnel/ranges", "peer/ranges", true);
    lookupRow("lookup without the table, random (ns)", "plain/random", "peer/random", false);
    lookupRow("lookup without the table, in ranges (ns)", "plain/ranges", "peer/ranges", false);
    {
        const double q = collector.Get("quarnel/single").value / 1000;
        const double m = collector.Get("peer/single").value / 1000;
        t.Row("single lookup: Open + LookupText + Close (µs)", Fixed(q, 1), Fixed(m, 1), Fixed(m / q, 2) + "x",
              "<= 50 µs: " + Verdict(q <= 50.0));
    }
    for (const auto& b : batches) {
        t.Row("batch, " + LinesLabel(b.lines) + " lines (M lines/s)", Fixed(b.ours / 1e6, 2), Fixed(b.peer / 1e6, 2),
              Fixed(b.ours / b.peer, 2) + "x", ">= 2x: " + Verdict(b.ours / b.peer >= 2.0));
    }
    for (std::size_t k = 0; k < batches.size(); ++k) {
        const auto& b = batches[k];
        std::string target = "-";
        if (k > 0) {
            const double growth = std::fabs(b.oursKb - batches[0].oursKb) / 1024;
            target = "same as " + LinesLabel(batches[0].lines) + " within 2 MB: " + Verdict(growth <= 2.0) + " (" +
                     Fixed(growth, 2) + " MB)";
        }
        t.Row("batch, " + LinesLabel(b.lines) + " lines: peak RSS beyond the database (MB)", Fixed(b.oursKb / 1024, 1),
              Fixed(b.peerKb / 1024, 1), "", target);
    }
    if (!buildSeconds.empty()) {
        t.Row("build: the database from its CSV (s)", Fixed(Median(buildSeconds), 2), "", "", "");
    }

    std::printf("\nQuarnel against libmaxminddb %s, Release build, one core; medians of %d repetitions "
                "(lookups), %d runs (batches)\n",
                QUARNEL_MAXMINDDB_VERSION, o.repetitions, o.batchRuns);
    std::printf("Quarnel database: %s (%u ranges, %.1f MB); peer database: %s (%.1f MB)\n", o.db.c_str(),
                readers.quarnel.GetRecordCount(), static_cast<double>(FileSize(o.db)) / 1e6, o.mmdb.c_str(),
                static_cast<double>(FileSize(o.mmdb)) / 1e6);
    std::printf("batch: input lines from the page cache, output to %s; lookups on the same 1M addresses for both\n",
                o.outDir.c_str());
    std::printf("machine: %ld cores, %s; load average before %s, after %s\n\n", sysconf(_SC_NPROCESSORS_ONLN),
                CpuModel().c_str(), loadBefore.c_str(), loadAfter.c_str());
    t.Print();
    std::printf("\nratio: how many times Quarnel is faster (time per lookup, lines per second)\n");
    return 0;
}
