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
// *seconds gets its wall time from start to exit, *peakKb its peak resident memory.
std::string RunChild(const std::vector<std::string>& argv, double* seconds = nullptr, long* peakKb = nullptr);

} // namespace bench
