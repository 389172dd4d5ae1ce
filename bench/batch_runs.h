// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch runs: each in a child process of its own, so that its peak resident memory is
// its own. The child reports its time and its peak less the pages of the database it
// mapped. Three kinds of run: Quarnel's batch (with a number of threads, 0 for its
// default), the peer's loop, and the floor: the same input copied to the same output by
// the batch's own line reader and writer with one fixed text (as long as the mean location
// text) and no lookup at all, the most that reading and writing the lines allow.
#pragma once

#include <string>

namespace bench {

struct BatchFigures {
    double seconds = 0;
    long peakKb = 0;   // VmHWM
    long mappedKb = 0; // of that, pages of the database file
};

// The child's side: "--child-batch WHO DB IN OUT JOBS" runs one batch and writes
// "seconds peak-kB mapped-kB" to stdout; WHO is quarnel, peer or floor.
inline constexpr const char* kChildBatchFlag = "--child-batch";
int ChildMain(const std::string& who, const char* db, const char* in, const char* out, unsigned jobs);

// The parent's side: runs one batch in a child and removes its output.
BatchFigures RunBatchChild(const std::string& who, const std::string& db, const std::string& in, const std::string& out,
                           unsigned jobs = 0);

} // namespace bench
