// The batch runs in child processes.
#include "batch_runs.h"

#include "batch_run.h"
#include "ip_locator.h"
#include "peer.h"
#include "process.h"

#include <chrono>
#include <cstdio>
#include <sstream>

namespace bench {
namespace {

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

} // namespace

int ChildMain(const std::string& who, const char* db, const char* in, const char* out) {
    using Clock = std::chrono::steady_clock;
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

BatchFigures RunBatchChild(const std::string& who, const std::string& db, const std::string& in,
                           const std::string& out) {
    const std::string output = RunChild({"/proc/self/exe", kChildBatchFlag, who, db, in, out});
    BatchFigures f;
    std::istringstream s(output);
    s >> f.seconds >> f.peakKb >> f.mappedKb;
    if (!s || f.seconds <= 0) {
        Fail("the " + who + " batch reported nothing");
    }
    std::remove(out.c_str());
    return f;
}

} // namespace bench
