// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The addresses and line files that both sides are measured on.
#pragma once

#include "ip_locator.h"

#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kAddressCount = 1000000;
// The log-like mix: real logs repeat their visitors.
inline constexpr std::size_t kLogVisitors = 50000;
inline constexpr double kLogZipf = 1.1;

struct Workload {
    std::vector<std::uint32_t> random;   // uniform over the address space
    std::vector<std::uint32_t> inRanges; // a random range, then a random address in it
    std::vector<std::uint32_t> logMix;   // drawn Zipf-like (s = 1.1) from 50,000 addresses in ranges
    std::vector<sockaddr_in> randomSock;
    std::vector<sockaddr_in> inRangesSock;
    std::vector<sockaddr_in> logMixSock;
    std::vector<std::string> randomText; // dotted texts of the random addresses
};

// The workload over the ranges of the database the reader has open.
Workload MakeWorkload(const CIpLocator& locator);

// A file of count address lines in dataDir, written once and kept: mostly addresses
// inside the ranges, as a log holds, every eighth from anywhere.
std::string LinesFile(const std::string& dataDir, const Workload& w, unsigned long count);

} // namespace bench
