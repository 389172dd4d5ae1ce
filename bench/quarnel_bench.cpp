// quarnel-bench: Quarnel side by side with libmaxminddb, in one run and on the same
// addresses, and one table of the figures.
//
//   quarnel-bench --db FILE --mmdb FILE --data-dir DIR [--out-dir DIR] [--repetitions N]
//                 [--batch-runs N] [--lines N,N...] [--build-runs N] [--cold-lookups N]
//                 [-- BUILD COMMAND...]
//
// Lookups and the single lookup run under Google Benchmark (lookup_runs.h, medians of the
// repetitions); every batch runs in a child process of its own (batch_runs.h); the build
// command, when given, is timed as a whole. The peer lives in peer.h, the measurements of
// a process in process.h, the table in report.h.
#include "batch_runs.h"
#include "cold_file.h"
#include "lookup_runs.h"
#include "process.h"
#include "reader_memory.h"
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
    int coldLookups = 200;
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
        } else if (arg == "--cold-lookups") {
            o.coldLookups = std::max(1, std::atoi(value().c_str()));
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
    if (argc == 3 && std::strcmp(argv[1], kChildReaderFlag) == 0) {
        return ReaderMemoryChild(argv[2]);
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

    // The single lookups read copies of their own, which nothing else maps, so that their
    // pages can be dropped from the page cache before each lookup.
    const LookupSetup setup{o.db, o.mmdb, o.dataDir + "/cold-quarnel.dat", o.dataDir + "/cold-peer.mmdb",
                            o.repetitions, o.coldLookups};
    WriteSyncedCopy(o.db, setup.coldDb);
    WriteSyncedCopy(o.mmdb, setup.coldMmdb);
    std::fprintf(stderr, "quarnel-bench: the long-lived reader's memory\n");
    const long readerKb = ReaderMemoryKb(o.db);

    std::fprintf(stderr, "quarnel-bench: lookups and single lookups, %d repetitions each\n", o.repetitions);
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
    // A row of a time per lookup (ns, or µs with scale 1000) and its ratio to the peer's;
    // a target ratio of 0 is none.
    auto lookupRow = [&](const std::string& what, const char* ours, const char* peer, double target, double scale = 1,
                         const std::string& note = "") {
        const double q = collector.Get(ours).value / scale;
        const double m = collector.Get(peer).value / scale;
        const double ratio = m / q;
        t.Row(what, Fixed(q, 1), Fixed(m, 1), Fixed(ratio, 2) + "x",
              target > 0 ? ">= " + Fixed(target, 0) + "x faster: " + Verdict(ratio >= target) : note);
    };
    lookupRow("lookup, 1M random addresses (ns)", "quarnel/random", "peer/random", 3);
    lookupRow("lookup, 1M addresses in ranges (ns)", "quarnel/ranges", "peer/ranges", 2);
    lookupRow("lookup, log-like mix: 1M of 50k addresses, Zipf 1.1 (ns)", "quarnel/logmix", "peer/logmix", 3);
    lookupRow("lookup without the fast search, random (ns)", "plain/random", "peer/random", 0, 1,
              "(plain search, for comparison)");
    lookupRow("lookup without the fast search, in ranges (ns)", "plain/ranges", "peer/ranges", 0, 1,
              "(plain search, for comparison)");
    lookupRow("single lookup, cold file: Open + LookupText + Close (µs)", "quarnel/cold", "peer/cold", 3, 1000);
    lookupRow("single lookup, warm file (µs)", "quarnel/single", "peer/single", 0, 1000, "(the file in the page cache)");
    t.Row("long-lived reader, every entry answered: memory beyond the mapping (MB)", Fixed(static_cast<double>(readerKb) / 1024, 1), "",
          "", "< 32 MB: " + Verdict(readerKb < 32 * 1024));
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
    if (NotColdCount() > 0) {
        std::printf("note: %ld cold single lookups found pages of their file still resident\n", NotColdCount());
    }
    return 0;
}
