// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch runs in child processes.
#include "batch_runs.h"

#include "batch_run.h"
#include "ip_locator.h"
#include "line_reader.h"
#include "line_writer.h"
#include "peer.h"
#include "process.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Quarnel's batch run over the two files, with one reader for the run.
int QuarnelBatch(const char* dbPath, const char* inPath, const char* outPath, unsigned jobs, quarnel::Encoding encoding,
                 long* mappedKb) {
    CIpLocator locator;
    locator.Open(dbPath);
    quarnel::BatchOptions options;
    options.jobs = jobs;
    options.locationEncoding = encoding;
    quarnel::BatchReason reason = quarnel::BatchReason::None;
    const int ok = quarnel::RunBatchOnFiles(inPath, outPath, locator, std::filesystem::path(dbPath), options, &reason);
    *mappedKb = MappedFileKb(dbPath);
    locator.Close();
    return ok;
}

// The fixed text of the floor: 24 bytes, the mean location text of the batch rows' lines
// on the demo database (24.4), so that the floor writes as many bytes as the batch.
constexpr std::string_view kFloorText = "\xCE\xB4\xD6\xAA\xCA\xFD\xBE\xDD\xCE\xB4\xD6\xAA\xCA\xFD\xBE\xDD"
                                        "\xCE\xB4\xD6\xAA\xCA\xFD\xBE\xDD";

// The lines read and written as the batch reads and writes them, each with the same text.
int FloorCopy(const char* inPath, const char* outPath) {
    std::ifstream in(inPath, std::ios::binary);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    quarnel::TextLineReader reader(in);
    quarnel::LineWriter writer(out);
    std::string_view line;
    quarnel::TextLineReader::Status status;
    while ((status = reader.Next(&line)) == quarnel::TextLineReader::Status::Line ||
           status == quarnel::TextLineReader::Status::Piece) {
        if (!line.empty()) {
            writer.Put(line);
            writer.Put(kFloorText);
            writer.Put(quarnel::kBatchLineEnd);
        }
    }
    return writer.Flush() && status == quarnel::TextLineReader::Status::End ? 1 : 0;
}

} // namespace

int ChildMain(const std::string& who, const char* db, const char* in, const char* out, unsigned jobs) {
    using Clock = std::chrono::steady_clock;
    long mappedKb = 0;
    const auto start = Clock::now();
    int ok = 0;
    if (who == "quarnel" || who == "quarnel-utf8") {
        ok = QuarnelBatch(db, in, out, jobs, who == "quarnel" ? quarnel::Encoding::Gbk : quarnel::Encoding::Utf8,
                          &mappedKb);
    } else if (who == "peer") {
        ok = PeerBatch(db, in, out, &mappedKb);
    } else if (who == "floor") {
        ok = FloorCopy(in, out);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "quarnel-bench: the %s batch failed\n", who.c_str());
        return 1;
    }
    std::printf("%.6f %ld %ld\n", seconds, StatusKb("VmHWM"), mappedKb);
    return 0;
}

BatchFigures RunBatchChild(const std::string& who, const std::string& db, const std::string& in, const std::string& out,
                           unsigned jobs) {
    const std::string output = RunChild({"/proc/self/exe", kChildBatchFlag, who, db, in, out, std::to_string(jobs)});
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
