// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What a process of the benchmarks measures about itself, and the child processes that the
// batch and build runs are.
#pragma once

#include <string>
#include <vector>

namespace bench {

[[noreturn]] void Fail(const std::string& message);

// A value in kB from /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const char* key);
// Resident kB of every mapping of the file at path in this process.
long MappedFileKb(const std::string& path);

// Runs argv as a child process and returns what it wrote to stdout; exits on failure.
// *seconds gets its wall time from start to exit, *peakKb its peak resident memory (the
// kernel counts the memory that the child shared with this process before its exec, so
// a large process measures another through a small one: RunMeasured).
std::string RunChild(const std::vector<std::string>& argv, double* seconds = nullptr, long* peakKb = nullptr);

// Runs argv from a fresh, small process of this program (kChildMeasureFlag), so that the
// peak memory is the program's own; returns its output.
inline constexpr const char* kChildMeasureFlag = "--child-measure";
std::string RunMeasured(const std::vector<std::string>& argv, double* seconds, long* peakKb);
// The child's side: runs argv and prints its output, then the seconds and the peak kB.
int MeasureChildMain(const std::vector<std::string>& argv);

} // namespace bench
