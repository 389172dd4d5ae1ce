// quarnel-bench: Quarnel side by side with libmaxminddb, in one run and on the same
// addresses, and one table of the figures.
//
//   quarnel-bench --db FILE --mmdb FILE --data-dir DIR [--out-dir DIR] [--repetitions N]
//                 [--batch-runs N] [--lines N,N...] [--build-runs N] [-- BUILD COMMAND...]
//
// Lookups and the single lookup run under Google Benchmark (medians of the repetitions).
// Every batch runs in a child process of its own, so that its peak resident memory is
// its own; the child reports its time and its peak less the pages of the database it
// mapped. The build command, when given, is timed as a whole.
#include "ip_locator.h"

#include "batch_run.h"

#include <benchmark/benchmark.h>
#include <maxminddb.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kAddressCount = 1000000;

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

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "quarnel-bench: %s\n", message.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------------------
// What a process reads about itself.

// A value in kB from /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':') {
            return std::strtol(line.c_str() + keyLength + 1, nullptr, 10);
        }
    }
    return -1;
}

// Resident kB of every mapping of the file at path in this process.
long MappedFileKb(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
        return 0;
    }
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool ours = false;
    long kb = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
            const std::size_t slash = line.find('/');
            ours = slash != std::string::npos && line.compare(slash, std::string::npos, resolved) == 0;
        } else if (ours && line.compare(0, 4, "Rss:") == 0) {
            kb += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return kb;
}

// ---------------------------------------------------------------------------------------
// The batch runs, each in a child process.

// The peer's batch, the usual shape of such a loop over libmaxminddb: read a line, look
// it up, write the line and the country code.
int PeerBatch(const char* mmdbPath, const char* inPath, const char* outPath, long* mappedKb) {
    MMDB_s mmdb;
    if (MMDB_open(mmdbPath, MMDB_MODE_MMAP, &mmdb) != MMDB_SUCCESS) {
        return 0;
    }
    FILE* in = std::fopen(inPath, "rb");
    FILE* out = std::fopen(outPath, "wb");
    if (!in || !out) {
        return 0;
    }
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    while ((length = getline(&line, &capacity, in)) != -1) {
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
            line[--length] = '\0';
        }
        if (length == 0) {
            continue;
        }
        const char* code = "";
        std::size_t codeLength = 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (inet_pton(AF_INET, line, &address.sin_addr) == 1) {
            int error = 0;
            MMDB_lookup_result_s result =
                MMDB_lookup_sockaddr(&mmdb, reinterpret_cast<const sockaddr*>(&address), &error);
            MMDB_entry_data_s data;
            if (error == MMDB_SUCCESS && result.found_entry &&
                MMDB_get_value(&result.entry, &data, "country_code", nullptr) == MMDB_SUCCESS && data.has_data &&
                data.type == MMDB_DATA_TYPE_UTF8_STRING) {
                code = data.utf8_string;
                codeLength = data.data_size;
            }
        }
        std::fwrite(line, 1, static_cast<std::size_t>(length), out);
        std::fwrite(code, 1, codeLength, out);
        std::fputc('\n', out);
    }
    std::free(line);
    std::fclose(in);
    const bool written = std::fclose(out) == 0;
    *mappedKb = MappedFileKb(mmdbPath);
    MMDB_close(&mmdb);
    return written ? 1 : 0;
}

// Quarnel's batch run over the two files, with one reader for the run.
int QuarnelBatch(const char* dbPath, const char* inPath, const char* outPath, long* mappedKb) {
    CIpLocator locator;
    locator.Open(dbPath);
    quarnel::BatchOptions options;
    quarnel::BatchReason reason = quarnel::BatchReason::None;
    const int ok = quarnel::RunBatchOnFiles(inPath, outPath, locator, std::filesystem::path(dbPath), options, &reason);
    *mappedKb = MappedFileKb(dbPath);
    locator.Close();
    return ok;
}

// The child's side: runs one batch and writes "seconds peak-kB mapped-kB" to stdout.
int ChildMain(const std::string& who, const char* db, const char* in, const char* out) {
    long mappedKb = 0;
    const auto start = Clock::now();
    const int ok = who == "quarnel" ? QuarnelBatch(db, in, out, &mappedKb) : PeerBatch(db, in, out, &mappedKb);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "quarnel-bench: the %s batch failed\n", who.c_str());
        return 1;
    }
    std::printf("%.6f %ld %ld\n", seconds, StatusKb("VmHWM"), mappedKb);
    return 0;
}

struct BatchFigures {
    double seconds = 0;
    long peakKb = 0;   // VmHWM
    long mappedKb = 0; // of that, pages of the database file
};

// Runs argv as a child process and returns what it wrote to stdout; exits on failure.
std::string RunChild(const std::vector<std::string>& argv, double* seconds = nullptr) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        Fail("cannot make a pipe");
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        Fail("cannot fork");
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::perror("exec");
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (seconds) {
        *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail("'" + argv[0] + "' failed");
    }
    return output;
}

BatchFigures RunBatchChild(const std::string& who, const std::string& db, const std::string& in,
                           const std::string& out) {
    const std::string output = RunChild({"/proc/self/exe", "--child-batch", who, db, in, out});
    BatchFigures f;
    std::istringstream s(output);
    s >> f.seconds >> f.peakKb >> f.mappedKb;
    if (!s || f.seconds <= 0) {
        Fail("the " + who + " batch reported nothing");
    }
    std::remove(out.c_str());
    return f;
}

// ---------------------------------------------------------------------------------------
// Workloads.

struct Workload {
    std::vector<std::uint32_t> random;    // uniform over the address space
    std::vector<std::uint32_t> inRanges;  // a random range, then a random address in it
    std::vector<sockaddr_in> randomSock;
    std::vector<sockaddr_in> inRangesSock;
    std::vector<std::string> randomText;  // dotted texts of the random addresses
};

sockaddr_in ToSockaddr(std::uint32_t address) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(address);
    return s;
}

Workload MakeWorkload(const CIpLocator& locator) {
    Workload w;
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (std::uint32_t i = 0; i < locator.GetRecordCount(); ++i) {
        std::uint32_t end = 0;
        const std::uint32_t start = locator.GetEntryStart(i);
        if (locator.GetRecordEnd(locator.GetEntryRecord(i), &end) && end >= start) {
            ranges.emplace_back(start, end);
        }
    }
    if (ranges.empty()) {
        Fail("the database holds no range");
    }
    std::uniform_int_distribution<std::size_t> pick(0, ranges.size() - 1);
    for (std::size_t i = 0; i < kAddressCount; ++i) {
        w.random.push_back(any(rng));
        const auto& r = ranges[pick(rng)];
        w.inRanges.push_back(std::uniform_int_distribution<std::uint32_t>(r.first, r.second)(rng));
    }
    for (std::size_t i = 0; i < kAddressCount; ++i) {
        w.randomSock.push_back(ToSockaddr(w.random[i]));
        w.inRangesSock.push_back(ToSockaddr(w.inRanges[i]));
        char text[16];
        quarnel::FormatAddress(w.random[i], text);
        w.randomText.emplace_back(text);
    }
    return w;
}

// A file of address lines, written once and kept in the data folder.
std::string LinesFile(const Options& o, const Workload& w, unsigned long count) {
    const std::string path = o.dataDir + "/lines-" + std::to_string(count) + ".txt";
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        Fail("cannot write " + temp);
    }
    std::mt19937 rng(count);
    std::uniform_int_distribution<std::size_t> pick(0, w.inRanges.size() - 1);
    char text[16];
    for (unsigned long i = 0; i < count; ++i) {
        // Mostly addresses inside the ranges, as a log holds; every eighth from anywhere.
        const std::uint32_t a = (i % 8 == 7) ? w.random[pick(rng)] : w.inRanges[pick(rng)];
        quarnel::FormatAddress(a, text);
        std::fputs(text, f);
        std::fputc('\n', f);
    }
    if (std::fclose(f) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        Fail("cannot write " + path);
    }
    return path;
}

// ---------------------------------------------------------------------------------------
// Google Benchmark: the runs and a reporter that keeps the medians.

struct Measured {
    double value = 0; // ns per iteration
    bool present = false;
};

class MedianCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single) {
                const double perIteration = run.run_name.time_type == "real_time" ? run.GetAdjustedRealTime()
                                                                                 : run.GetAdjustedCPUTime();
                m_results[name] = {perIteration, true};
            }
            if (run.run_type == Run::RT_Iteration) {
                std::fprintf(stderr, ".");
            }
        }
    }
    void Finalize() override { std::fprintf(stderr, "\n"); }
    Measured Get(const std::string& name) const {
        auto it = m_results.find(name);
        return it == m_results.end() ? Measured{} : it->second;
    }

private:
    std::map<std::string, Measured> m_results;
};

struct Readers {
    CIpLocator quarnel;
    MMDB_s mmdb{};
};

void RegisterLookups(const Options& o, Readers& r, const Workload& w) {
    auto quarnelLookup = [&r](benchmark::State& state, const std::vector<std::uint32_t>* addresses) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(r.quarnel.LookupAddress((*addresses)[i], out, sizeof out));
            benchmark::ClobberMemory();
            if (++i == addresses->size()) {
                i = 0;
            }
        }
    };
    auto plainLookup = [&r](benchmark::State& state, const std::vector<std::uint32_t>* addresses) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            const std::uint32_t address = (*addresses)[i];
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
            int error = 0;
            MMDB_lookup_result_s result =
                MMDB_lookup_sockaddr(&r.mmdb, reinterpret_cast<const sockaddr*>(&(*addresses)[i]), &error);
            MMDB_entry_data_s data;
            int found = 0;
            if (error == MMDB_SUCCESS && result.found_entry &&
                MMDB_get_value(&result.entry, &data, "country_code", nullptr) == MMDB_SUCCESS && data.has_data &&
                data.type == MMDB_DATA_TYPE_UTF8_STRING && data.data_size < sizeof out) {
                std::memcpy(out, data.utf8_string, data.data_size);
                out[data.data_size] = '\0';
                found = 1;
            }
            benchmark::DoNotOptimize(found);
            benchmark::ClobberMemory();
            if (++i == addresses->size()) {
                i = 0;
            }
        }
    };
    auto quarnelSingle = [&o, &w](benchmark::State& state) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            CIpLocator locator;
            locator.Open(o.db.c_str());
            benchmark::DoNotOptimize(locator.LookupText(w.randomText[i].c_str(), out, sizeof out));
            locator.Close();
            if (++i == w.randomText.size()) {
                i = 0;
            }
        }
    };
    auto peerSingle = [&o, &w](benchmark::State& state) {
        char out[kLocationBufferSize];
        std::size_t i = 0;
        for (auto _ : state) {
            MMDB_s mmdb;
            if (MMDB_open(o.mmdb.c_str(), MMDB_MODE_MMAP, &mmdb) != MMDB_SUCCESS) {
                state.SkipWithError("cannot open the peer's database");
                break;
            }
            int gaiError = 0;
            int error = 0;
            MMDB_lookup_result_s result = MMDB_lookup_string(&mmdb, w.randomText[i].c_str(), &gaiError, &error);
            MMDB_entry_data_s data;
            if (gaiError == 0 && error == MMDB_SUCCESS && result.found_entry &&
                MMDB_get_value(&result.entry, &data, "country_code", nullptr) == MMDB_SUCCESS && data.has_data &&
                data.data_size < sizeof out) {
                std::memcpy(out, data.utf8_string, data.data_size);
                out[data.data_size] = '\0';
            }
            benchmark::DoNotOptimize(out);
            MMDB_close(&mmdb);
            if (++i == w.randomText.size()) {
                i = 0;
            }
        }
    };
    auto setUp = [&o](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kNanosecond)->Repetitions(o.repetitions)->ReportAggregatesOnly(true);
    };
    // Quarnel's and the peer's runs alternate, so that the machine's load falls on both.
    setUp(benchmark::RegisterBenchmark("quarnel/random", quarnelLookup, &w.random));
    setUp(benchmark::RegisterBenchmark("peer/random", peerLookup, &w.randomSock));
    setUp(benchmark::RegisterBenchmark("quarnel/ranges", quarnelLookup, &w.inRanges));
    setUp(benchmark::RegisterBenchmark("peer/ranges", peerLookup, &w.inRangesSock));
    setUp(benchmark::RegisterBenchmark("plain/random", plainLookup, &w.random));
    setUp(benchmark::RegisterBenchmark("plain/ranges", plainLookup, &w.inRanges));
    setUp(benchmark::RegisterBenchmark("quarnel/single", quarnelSingle)->UseRealTime());
    setUp(benchmark::RegisterBenchmark("peer/single", peerSingle)->UseRealTime());
}

// ---------------------------------------------------------------------------------------
// The table.

std::string ReadFirstLine(const char* path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    return line;
}

std::string CpuModel() {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line)) {
        if (line.compare(0, 10, "model name") == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

std::string LoadAverage() {
    std::istringstream s(ReadFirstLine("/proc/loadavg"));
    std::string a, b, c;
    s >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long FileSize(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    return f ? static_cast<long>(f.tellg()) : -1;
}

class Table {
public:
    void Row(std::string what, std::string ours, std::string peer, std::string ratio, std::string target) {
        m_rows.push_back({std::move(what), std::move(ours), std::move(peer), std::move(ratio), std::move(target)});
    }
    void Print() const {
        std::vector<std::size_t> width(5, 0);
        const std::vector<std::string> head{"measure", "Quarnel", "libmaxminddb", "ratio", "target"};
        auto columns = [](const std::string& s) {
            std::size_t n = 0;
            for (unsigned char c : s) {
                n += (c & 0xC0) != 0x80; // count UTF-8 characters, not bytes
            }
            return n;
        };
        for (std::size_t c = 0; c < 5; ++c) {
            width[c] = columns(head[c]);
            for (const auto& row : m_rows) {
                width[c] = std::max(width[c], columns(row[c]));
            }
        }
        auto print = [&](const std::vector<std::string>& cells) {
            std::string line = "|";
            for (std::size_t c = 0; c < 5; ++c) {
                const std::size_t pad = width[c] - columns(cells[c]);
                line += " ";
                if (c == 0 || c == 4) {
                    line += cells[c] + std::string(pad, ' ');
                } else {
                    line += std::string(pad, ' ') + cells[c];
                }
                line += " |";
            }
            std::printf("%s\n", line.c_str());
        };
        print(head);
        std::string rule = "|";
        for (std::size_t c = 0; c < 5; ++c) {
            rule += (c == 0 || c == 4) ? std::string(width[c] + 2, '-') : std::string(width[c] + 1, '-') + ":";
            rule += "|";
        }
        std::printf("%s\n", rule.c_str());
        for (const auto& row : m_rows) {
            print(row);
        }
    }

private:
    std::vector<std::vector<std::string>> m_rows;
};

std::string Verdict(bool met) {
    return met ? "met" : "NOT met";
}

std::string LinesLabel(unsigned long lines) {
    if (lines % 1000000 == 0) {
        return std::to_string(lines / 1000000) + "M";
    }
    return std::to_string(lines);
}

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

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--child-batch") == 0) {
        return ChildMain(argv[2], argv[3], argv[4], argv[5]);
    }
    const Options o = ParseOptions(argc, argv);
    const std::string loadBefore = LoadAverage();

    Readers readers;
    if (!readers.quarnel.Open(o.db.c_str())) {
        Fail("cannot open " + o.db + ": " + LocatorErrorText(readers.quarnel.GetLastError()));
    }
    if (MMDB_open(o.mmdb.c_str(), MMDB_MODE_MMAP, &readers.mmdb) != MMDB_SUCCESS) {
        Fail("cannot open " + o.mmdb);
    }
    std::fprintf(stderr, "quarnel-bench: preparing 1M addresses and the line files\n");
    const Workload w = MakeWorkload(readers.quarnel);
    std::vector<std::string> lineFiles;
    for (unsigned long count : o.lines) {
        lineFiles.push_back(LinesFile(o, w, count));
    }

    std::fprintf(stderr, "quarnel-bench: lookups and single lookups, %d repetitions each\n", o.repetitions);
    RegisterLookups(o, readers, w);
    // Repetitions of the runs are interleaved at random, so that a spell of load on the
    // shared machine is spread over both sides instead of falling on one.
    std::vector<std::string> benchArgs{argv[0], "--benchmark_enable_random_interleaving=true"};
    benchArgs.insert(benchArgs.end(), o.benchmarkFlags.begin(), o.benchmarkFlags.end());
    std::vector<char*> benchArgv;
    for (auto& a : benchArgs) {
        benchArgv.push_back(a.data());
    }
    benchArgv.push_back(nullptr);
    int benchArgc = static_cast<int>(benchArgs.size());
    benchmark::Initialize(&benchArgc, benchArgv.data());
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::fprintf(stderr, "quarnel-bench: batches, %d runs each\n", o.batchRuns);
    struct BatchResult {
        unsigned long lines;
        double ours, peer;         // lines per second
        double oursKb, peerKb;     // peak resident kB beyond the mapped database
    };
    std::vector<BatchResult> batches;
    for (std::size_t k = 0; k < o.lines.size(); ++k) {
        std::vector<double> ours, peer, oursKb, peerKb;
        const std::string out = o.outDir + "/quarnel-bench-" + std::to_string(getpid()) + ".txt";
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

    // The table.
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
    MMDB_close(&readers.mmdb);
    return 0;
}
