// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-bench: Quarnel side by side with libmaxminddb, in one run and on the same
// addresses, and one table of the figures.
//
//   quarnel-bench --db FILE --mmdb FILE --data-dir DIR [--out-dir DIR] [--repetitions N]
//                 [--batch-runs N] [--lines N,N...] [--build-runs N] [--cold-lookups N]
//                 [--cli QUARNEL-CLI --export DB...] [-- BUILD COMMAND...]
//
// Lookups and the single lookup run under Google Benchmark (lookup_runs.h, medians of the
// repetitions); every batch runs in a child process of its own (batch_runs.h); the build
// command, when given, is timed as a whole, and so is quarnel-cli export of each --export
// database, with its peak memory. The peer lives in peer.h, the measurements of
// a process in process.h, the table in report.h.
#include "batch_runs.h"
#include "cold_file.h"
#include "lookup_runs.h"
#include "process.h"
#include "reader_memory.h"
#include "report.h"
#include "workload.h"

#include "batch_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

// ParseOptions fills this once and the rest reads it; what the command line does not name keeps
// the value set here. db and mmdb have no default and must be given. An empty list or command
// leaves its part out: without lines there are no batch rows, without scalingJobs or scalingLines
// no scaling table, without buildCommand no build row.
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
    int scalingRuns = 3;
    std::vector<unsigned long> scalingLines{1000000, 10000000, 50000000};
    std::vector<unsigned long> scalingJobs{1, 2, 4, 8, 16};
    // The exports are repeated this many times too.
    int buildRuns = 3;
    int coldLookups = 200;
    std::vector<std::string> buildCommand;
    std::string cli;                         // quarnel-cli, for the export runs
    std::vector<std::string> exportDbs;      // the databases exported to MMDB
    std::vector<std::string> benchmarkFlags; // --benchmark_... passed on to Google Benchmark
};

// "1000000,10000000": the numbers of a list; an empty value is an empty list.
std::vector<unsigned long> Numbers(const std::string& list) {
    std::vector<unsigned long> numbers;
    std::istringstream s(list);
    std::string item;
    while (std::getline(s, item, ',')) {
        // An empty item is skipped, not read as 0: "1,,4" gives {1, 4}.
        if (!item.empty()) {
            numbers.push_back(std::strtoul(item.c_str(), nullptr, 10));
        }
    }
    return numbers;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current one and moves i on to it, so that the loop does not
        // read a value as an option. In "--db a.dat --mmdb b.mmdb" i goes from 1 to 2 here, and
        // the loop then steps to 3. Call it exactly once for an option that takes a value.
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
            // atoi gives 0 for text that is no number; the lower bound of 1 lifts that and
            // negative values, so that a median has at least one figure to work on. The other run
            // counts below are bounded in the same way.
            o.repetitions = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--batch-runs") {
            o.batchRuns = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--cold-lookups") {
            o.coldLookups = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--build-runs") {
            o.buildRuns = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--lines") {
            // The list given replaces the default one as a whole; it does not add to it.
            o.lines = Numbers(value());
        } else if (arg == "--scaling-lines") {
            o.scalingLines = Numbers(value());
        } else if (arg == "--scaling-jobs") {
            o.scalingJobs = Numbers(value());
        } else if (arg == "--scaling-runs") {
            o.scalingRuns = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--cli") {
            o.cli = value();
        } else if (arg == "--export") {
            o.exportDbs.push_back(value());
        } else if (arg.rfind("--benchmark_", 0) == 0) {
            // rfind with position 0 can match only at the start, so this tests for a prefix. The
            // flag is kept whole, value included, because Google Benchmark parses it itself in
            // RunBenchmarks.
            o.benchmarkFlags.push_back(arg);
        } else if (arg == "--") {
            // After "--" each word belongs to the build command, even one that looks like an
            // option. The inner loop uses the same i and leaves it at argc, which ends the outer
            // loop as well.
            for (++i; i < argc; ++i) {
                o.buildCommand.emplace_back(argv[i]);
            }
        } else {
            Fail("unknown option " + arg);
        }
    }
    if (o.db.empty() || o.mmdb.empty()) {
        Fail("usage: quarnel-bench --db FILE --mmdb FILE [--data-dir DIR] [--out-dir DIR] [--repetitions N] "
             "[--batch-runs N] [--lines N,N] [--scaling-runs N] [--scaling-lines N,N] [--scaling-jobs N,N] "
             "[--build-runs N] [--cold-lookups N] [-- BUILD COMMAND...]");
    }
    return o;
}

// Runs the registered benchmarks with their repetitions interleaved at random, so that a
// spell of load on the shared machine is spread over both sides instead of falling on one.
void RunBenchmarks(const char* self, const Options& o, MedianCollector* collector) {
    // The interleaving flag comes first and the user's flags after it. Google Benchmark reads them
    // in order, so a user's own setting of the same flag wins.
    std::vector<std::string> args{self, "--benchmark_enable_random_interleaving=true"};
    args.insert(args.end(), o.benchmarkFlags.begin(), o.benchmarkFlags.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not grow or change from here until
    // the runs are over. Initialize needs a writable argv because it takes out the flags it
    // recognizes.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    benchmark::Initialize(&argc, argv.data());
    // The collector stands in for the library's console reporter: the figures go to it under the
    // names of the runs, and main fetches them by name for its own table.
    benchmark::RunSpecifiedBenchmarks(collector);
}

// Lines per second and peak memory beyond the database (kB), medians of the runs.
struct BatchResult {
    double linesPerSecond = 0;
    double peakKb = 0;
};

// who is handed to RunBatchChild as it is, and RunBatchSides also compares it with "peer" to
// choose the database. main uses "quarnel", "peer" and "floor". With "quarnel", 0 jobs stands for
// the default number of threads.
struct BatchSide {
    std::string who;
    unsigned jobs;
};

// Each side on the file, runs times, the sides alternating so that the machine's load
// falls on all of them; medians.
std::vector<BatchResult> RunBatchSides(const Options& o, const std::vector<BatchSide>& sides, const std::string& file,
                                       unsigned long lines, int runs) {
    // The process id keeps two benchmarks that run at once from writing to the same file. Within
    // one benchmark the sides share this path, one run after the other.
    const std::string out = o.outDir + "/quarnel-bench-" + std::to_string(getpid()) + ".txt";
    std::vector<std::vector<double>> rates(sides.size()), peaks(sides.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const BatchFigures f =
                RunBatchChild(sides[k].who, sides[k].who == "peer" ? o.mmdb : o.db, file, out, sides[k].jobs);
            // lines is the caller's word for the size of file and is not counted here, so the two
            // must agree. 10000000 lines in 2.5 s make 4000000 lines per second.
            rates[k].push_back(static_cast<double>(lines) / f.seconds);
            // Resident pages of the mapped database count in a process's peak, so they are taken
            // off: a peak of 30000 kB with 20000 kB of the database resident leaves 10000 kB for
            // the batch itself.
            peaks[k].push_back(static_cast<double>(f.peakKb - f.mappedKb));
        }
        std::fprintf(stderr, ".");
    }
    std::fprintf(stderr, "\n");
    std::vector<BatchResult> results;
    for (std::size_t k = 0; k < sides.size(); ++k) {
        // Result k belongs to side k. The callers rely on this order, as a result does not carry
        // the name of its side.
        results.push_back({Median(rates[k]), Median(peaks[k])});
    }
    return results;
}

std::string Rate(double linesPerSecond) {
    return Fixed(linesPerSecond / 1e6, 2);
}

std::string Megabytes(double kb) {
    return Fixed(kb / 1024, 1);
}

} // namespace

int main(int argc, char** argv) {
    // The child modes are tested before ParseOptions, which would refuse their flags as unknown
    // options. A batch child has the program's name, the flag and five values, hence 7; the last
    // value is the number of jobs.
    if (argc == 7 && std::strcmp(argv[1], kChildBatchFlag) == 0) {
        return ChildMain(argv[2], argv[3], argv[4], argv[5], static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)));
    }
    // What follows the flag is a whole command with arguments of its own, so there is no fixed
    // count, only at least one word to run.
    if (argc > 2 && std::strcmp(argv[1], kChildMeasureFlag) == 0) {
        return MeasureChildMain(std::vector<std::string>(argv + 2, argv + argc));
    }
    if (argc == 3 && std::strcmp(argv[1], kChildReaderFlag) == 0) {
        return ReaderMemoryChild(argv[2]);
    }
    const Options o = ParseOptions(argc, argv);
    const std::string loadBefore = LoadAverage();

    // RegisterLookups takes this object by reference and the long-lived runs look up through it,
    // so it has to stay alive and open until RunBenchmarks has returned.
    Readers readers;
    if (!readers.quarnel.Open(o.db.c_str())) {
        Fail("cannot open " + o.db + ": " + LocatorErrorText(readers.quarnel.GetLastError()));
    }
    if (const int status = quarnel_open(o.db.c_str(), QUARNEL_ENCODING_UTF8, &readers.library); status != QUARNEL_OK) {
        Fail("libquarnel cannot open " + o.db + ": " + quarnel_strerror(status));
    }
    if (!readers.peer.Open(o.mmdb.c_str())) {
        Fail("cannot open " + o.mmdb);
    }
    std::fprintf(stderr, "quarnel-bench: preparing 1M addresses and the line files\n");
    // The workload is made with the help of the open reader, so this cannot move above the Open
    // call.
    const Workload w = MakeWorkload(readers.quarnel);
    std::map<unsigned long, std::string> lineFiles;
    // The map holds one path for each size, so a size in both lists has a single entry. The
    // default lists, with two and three sizes, share 1000000 and 10000000 and give three entries.
    // The batches below look their file up by the line count.
    for (const auto* sizes : {&o.lines, &o.scalingLines}) {
        for (unsigned long count : *sizes) {
            lineFiles.emplace(count, LinesFile(o.dataDir, w, count));
        }
    }

    // The single lookups read copies of their own, which nothing else maps, so that their
    // pages can be dropped from the page cache before each lookup.
    const LookupSetup setup{o.db,          o.mmdb,       o.dataDir + "/cold-quarnel.dat", o.dataDir + "/cold-peer.mmdb",
                            o.repetitions, o.coldLookups};
    // Both copies have to be in place before RunBenchmarks, whose cold runs get these paths
    // through setup.
    WriteSyncedCopy(o.db, setup.coldDb);
    WriteSyncedCopy(o.mmdb, setup.coldMmdb);
    std::fprintf(stderr, "quarnel-bench: the long-lived reader's memory\n");
    const long readerKb = ReaderMemoryKb(o.db);

    std::fprintf(stderr, "quarnel-bench: lookups and single lookups, %d repetitions each\n", o.repetitions);
    RegisterLookups(setup, readers, w);
    MedianCollector collector;
    RunBenchmarks(argv[0], o, &collector);

    // The batch against the peer: the default threads and one thread.
    std::fprintf(stderr, "quarnel-bench: batches, %d runs each\n", o.batchRuns);
    // This number is only for the label of the row; the runs themselves pass 0 jobs.
    const unsigned defaultJobs = quarnel::detail::DefaultBatchJobs();
    std::vector<std::vector<BatchResult>> batches;
    for (unsigned long count : o.lines) {
        // The table below picks these results by position: 0 is the default, 1 is one job and 2 is
        // the peer. Change the order here only together with those indexes.
        batches.push_back(
            RunBatchSides(o, {{"quarnel", 0}, {"quarnel", 1}, {"peer", 0}}, lineFiles[count], count, o.batchRuns));
    }
    // The scaling table: threads, sizes, the floor and the peer.
    std::vector<BatchSide> scalingSides;
    // The list is built once and used twice, for the runs and for the rows of the scaling table,
    // so index side means the same in both. With the defaults there are five job counts plus the
    // floor and the peer: 7 sides, 3 sizes and 3 runs make 63 batches.
    for (unsigned long jobs : o.scalingJobs) {
        scalingSides.push_back({"quarnel", static_cast<unsigned>(jobs)});
    }
    scalingSides.push_back({"floor", 0});
    scalingSides.push_back({"peer", 0});
    std::vector<std::vector<BatchResult>> scaling;
    if (!o.scalingJobs.empty()) {
        std::fprintf(stderr, "quarnel-bench: the scaling table, %d runs each\n", o.scalingRuns);
        for (unsigned long count : o.scalingLines) {
            scaling.push_back(RunBatchSides(o, scalingSides, lineFiles[count], count, o.scalingRuns));
        }
    }

    std::vector<double> buildSeconds;
    if (!o.buildCommand.empty()) {
        std::fprintf(stderr, "quarnel-bench: building the database, %d runs\n", o.buildRuns);
        for (int run = 0; run < o.buildRuns; ++run) {
            double seconds = 0;
            // RunChild ends the whole benchmark when the command fails, so a time is kept only for
            // a build that exited with 0. The output of the build is collected and dropped.
            RunChild(o.buildCommand, &seconds);
            buildSeconds.push_back(seconds);
        }
    }
    // Each export, a child of its own: its time and its peak memory, medians of the runs.
    struct ExportResult {
        std::string db;
        std::string summary; // what export said: networks, ranges, maps, bytes
        double seconds;
        double peakKb;
    };
    std::vector<ExportResult> exports;
    if (!o.exportDbs.empty() && o.cli.empty()) {
        Fail("--export needs --cli");
    }
    for (const auto& db : o.exportDbs) {
        std::fprintf(stderr, "quarnel-bench: exporting %s to MMDB, %d runs\n", db.c_str(), o.buildRuns);
        const std::string out = o.outDir + "/quarnel-bench-" + std::to_string(getpid()) + ".mmdb";
        std::vector<double> seconds, peaks;
        std::string summary;
        for (int run = 0; run < o.buildRuns; ++run) {
            double s = 0;
            long kb = 0;
            // RunMeasured is used and not RunChild because this process is large by now, with its
            // addresses and open databases, and that would show in the child's peak. Each run
            // writes to the same path, hence --replace. The summary kept is that of the last run.
            summary = RunMeasured({o.cli, "export", "--replace", "--db", db, out}, &s, &kb);
            seconds.push_back(s);
            peaks.push_back(static_cast<double>(kb));
        }
        std::remove(out.c_str());
        // Keeps what follows the first ": ", so "x.mmdb: 5 networks\n" becomes "5 networks". A
        // text without the separator stays whole, apart from its final newlines.
        const auto colon = summary.find(": ");
        summary = colon == std::string::npos ? summary : summary.substr(colon + 2);
        while (!summary.empty() && summary.back() == '\n') {
            summary.pop_back();
        }
        exports.push_back({db, summary, Median(seconds), Median(peaks)});
    }
    const std::string loadAfter = LoadAverage();

    Table t;
    // A row of a time per lookup (ns, or µs with scale 1000) and its ratio to the peer's;
    // a target ratio of 0 is none.
    auto lookupRow = [&](const std::string& what, const char* ours, const char* peer, double target, double scale = 1,
                         const std::string& note = "") {
        // The ratio is the peer's time over ours, so more than 1 means that Quarnel is faster: 20
        // ns against 80 ns gives 4.00x and meets a target of 3. The scale divides both sides and
        // so changes only the unit shown, not the ratio.
        const double q = collector.Get(ours).value / scale;
        const double m = collector.Get(peer).value / scale;
        const double ratio = m / q;
        t.Row(what, Fixed(q, 1), Fixed(m, 1), Fixed(ratio, 2) + "x",
              target > 0 ? ">= " + Fixed(target, 0) + "x faster: " + Verdict(ratio >= target) : note);
    };
    lookupRow("lookup, 1M random addresses (ns)", "quarnel/random", "peer/random", 3);
    lookupRow("lookup, 1M addresses in ranges (ns)", "quarnel/ranges", "peer/ranges", 2);
    lookupRow("lookup, log-like mix: 1M of 50k addresses, Zipf 1.1 (ns)", "quarnel/logmix", "peer/logmix", 3);
    // The C library's rows: against the peer, and against the C++ reader's row above.
    auto libraryRow = [&](const std::string& what, const char* ours, const char* reader, const char* peer,
                          double target, double scale) {
        // Only the library's figure is divided. An iteration of a library-many/ run looks up
        // kManyGroup addresses, while the reader's and the peer's figures are already per lookup:
        // 10240 ns for 1024 addresses are 10 ns each.
        const double q = collector.Get(ours).value / scale;
        const double c = collector.Get(reader).value;
        const double m = collector.Get(peer).value;
        // With 10.5 ns against the reader's 10.0 the limit is 11.0, so the check holds and the row
        // shows 1.05x.
        std::string verdict =
            "<= 1.10x the reader's " + Fixed(c, 1) + ": " + Verdict(q <= 1.10 * c) + " (" + Fixed(q / c, 2) + "x)";
        // A target against the peer goes in front and the comparison with the reader stays behind
        // it, so a row can hold two verdicts that differ.
        if (target > 0) {
            verdict = ">= " + Fixed(target, 0) + "x faster: " + Verdict(m / q >= target) + "; " + verdict;
        }
        t.Row(what, Fixed(q, 1), Fixed(m, 1), Fixed(m / q, 2) + "x", verdict);
    };
    libraryRow("C library: quarnel_lookup, 1M random addresses (ns)", "library/random", "quarnel/random", "peer/random",
               3, 1);
    libraryRow("C library: quarnel_lookup, 1M addresses in ranges (ns)", "library/ranges", "quarnel/ranges",
               "peer/ranges", 0, 1);
    libraryRow("C library: quarnel_lookup, log-like mix (ns)", "library/logmix", "quarnel/logmix", "peer/logmix", 0, 1);
    // Passed as the scale of the three rows that follow, it turns the time of an iteration into
    // the time of one address.
    const double group = static_cast<double>(kManyGroup);
    libraryRow("C library: quarnel_lookup_many, random, per address (ns)", "library-many/random", "quarnel/random",
               "peer/random", 3, group);
    libraryRow("C library: quarnel_lookup_many, in ranges, per address (ns)", "library-many/ranges", "quarnel/ranges",
               "peer/ranges", 0, group);
    libraryRow("C library: quarnel_lookup_many, log-like mix, per address (ns)", "library-many/logmix",
               "quarnel/logmix", "peer/logmix", 0, group);
    // A target of 0 means that the row is not judged and shows its note instead.
    lookupRow("lookup without the fast search, random (ns)", "plain/random", "peer/random", 0, 1,
              "(plain search, for comparison)");
    lookupRow("lookup without the fast search, in ranges (ns)", "plain/ranges", "peer/ranges", 0, 1,
              "(plain search, for comparison)");
    // The scale of 1000 turns the nanoseconds of the collector into microseconds.
    lookupRow("single lookup, cold file: Open + LookupText + Close (µs)", "quarnel/cold", "peer/cold", 3, 1000);
    lookupRow("single lookup, warm file (µs)", "quarnel/single", "peer/single", 0, 1000,
              "(the file in the page cache)");
    t.Row("long-lived reader, every entry answered: memory beyond the mapping (MB)",
          Fixed(static_cast<double>(readerKb) / 1024, 1), "", "", "< 32 MB: " + Verdict(readerKb < 32 * 1024));
    // batches was filled in the order of o.lines, so k stands for the same size in both.
    for (std::size_t k = 0; k < o.lines.size(); ++k) {
        const std::string label = "batch, " + LinesLabel(o.lines[k]) + " lines";
        // Speed is judged only from 10 million lines up. With the default sizes the rows for 1
        // million show "-" and those for 10 million a verdict.
        const bool target = o.lines[k] >= 10000000;
        const BatchResult& ours = batches[k][0];
        const BatchResult& one = batches[k][1];
        const BatchResult& peer = batches[k][2];
        t.Row(label + ", default (" + std::to_string(defaultJobs) + " jobs) (M lines/s)", Rate(ours.linesPerSecond),
              Rate(peer.linesPerSecond), Fixed(ours.linesPerSecond / peer.linesPerSecond, 2) + "x",
              target ? ">= 4x: " + Verdict(ours.linesPerSecond >= 4 * peer.linesPerSecond) : "-");
        t.Row(label + ", --jobs 1 (M lines/s)", Rate(one.linesPerSecond), Rate(peer.linesPerSecond),
              Fixed(one.linesPerSecond / peer.linesPerSecond, 2) + "x",
              target ? ">= 2x: " + Verdict(one.linesPerSecond >= 2 * peer.linesPerSecond) : "-");
    }
    for (std::size_t k = 0; k < o.lines.size(); ++k) {
        std::string target = "-";
        // The first size in the list is the baseline and gets no verdict itself. Later sizes are
        // held against it in either direction: peaks of 3072 and 5120 kB differ by 2.00 MB, which
        // still passes.
        if (k > 0) {
            const double growth = std::fabs(batches[k][0].peakKb - batches[0][0].peakKb) / 1024;
            target = "same as " + LinesLabel(o.lines[0]) + " within 2 MB: " + Verdict(growth <= 2.0) + " (" +
                     Fixed(growth, 2) + " MB)";
        }
        t.Row("batch, " + LinesLabel(o.lines[k]) + " lines, default: peak RSS beyond the database (MB)",
              Megabytes(batches[k][0].peakKb), Megabytes(batches[k][2].peakKb), "", target);
    }
    if (!buildSeconds.empty()) {
        t.Row("build: the database from its CSV (s)", Fixed(Median(buildSeconds), 2), "", "", "");
    }
    for (const auto& e : exports) {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare file name is
        // kept whole.
        const std::string name = e.db.substr(e.db.find_last_of('/') + 1);
        t.Row("export to MMDB: " + name + " (s)", Fixed(e.seconds, 2), "", "", "");
        t.Row("export to MMDB: " + name + ", peak RSS (MB)", Megabytes(e.peakKb), "", "", "");
    }

    std::printf("\nQuarnel against libmaxminddb %s, Release build; lookups on one core; medians of %d repetitions "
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
    for (const auto& e : exports) {
        std::printf("export of %s (%.1f MB): %s\n", e.db.c_str(), static_cast<double>(FileSize(e.db)) / 1e6,
                    e.summary.c_str());
    }
    // Empty when either scaling list is empty, and then the second table is left out.
    if (!scaling.empty()) {
        // One column for the label and two for each size, so the three default sizes make seven
        // columns. The rows below must add their cells in the same order.
        std::vector<std::string> head{"batch run"};
        for (unsigned long count : o.scalingLines) {
            head.push_back(LinesLabel(count) + " lines: M lines/s");
            head.push_back("peak MB");
        }
        Table s(head);
        for (std::size_t side = 0; side < scalingSides.size(); ++side) {
            const BatchSide& b = scalingSides[side];
            std::vector<std::string> row{b.who == "quarnel" ? "Quarnel, --jobs " + std::to_string(b.jobs)
                                         : b.who == "floor" ? "floor: the lines copied, no lookup"
                                                            : "libmaxminddb loop"};
            for (std::size_t k = 0; k < o.scalingLines.size(); ++k) {
                // The first index is the size and the second the side, the reverse of how the
                // table is read: a row runs over the sizes of one side.
                row.push_back(Rate(scaling[k][side].linesPerSecond));
                row.push_back(Megabytes(scaling[k][side].peakKb));
            }
            s.Row(row);
        }
        std::printf("\nThe batch on every core: lines per second and peak memory beyond the database, medians of "
                    "%d runs; the floor is the same input copied to the same output by the batch's own reader and "
                    "writer with one fixed text (the I/O limit)\n\n",
                    o.scalingRuns);
        s.Print();
    }
    // Such lookups did not have to read all of their file from disk, so their times may pull the
    // cold figures down.
    if (NotColdCount() > 0) {
        std::printf("note: %ld cold single lookups found pages of their file still resident\n", NotColdCount());
    }
    return 0;
}
