// The batch runs: each in a child process of its own, so that its peak resident memory is
// its own. The child reports its time and its peak less the pages of the database it
// mapped.
#pragma once

#include <string>

namespace bench {

struct BatchFigures {
    double seconds = 0;
    long peakKb = 0;   // VmHWM
    long mappedKb = 0; // of that, pages of the database file
};

// The child's side: "--child-batch WHO DB IN OUT" runs one batch and writes
// "seconds peak-kB mapped-kB" to stdout; WHO is quarnel or peer.
inline constexpr const char* kChildBatchFlag = "--child-batch";
int ChildMain(const std::string& who, const char* db, const char* in, const char* out);

// The parent's side: runs one batch in a child and removes its output.
BatchFigures RunBatchChild(const std::string& who, const std::string& db, const std::string& in,
                           const std::string& out);

} // namespace bench
