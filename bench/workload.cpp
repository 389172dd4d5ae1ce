// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The workloads of the benchmarks.
#include "workload.h"

#include "peer.h"
#include "process.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <unistd.h>

namespace bench {

// Draws the addresses to look up and writes line files from them. MakeWorkload collects the usable
// ranges of the database, fills the address lists from one generator with a fixed seed, and last
// derives the socket and text forms. All its draws share that generator, so adding or moving one
// changes those after it. LinesFile picks from the finished lists and needs them filled.
Workload MakeWorkload(const CIpLocator& locator) {
    Workload w;
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (std::uint32_t i = 0; i < locator.GetRecordCount(); ++i) {
        std::uint32_t end = 0;
        const std::uint32_t start = locator.GetEntryStart(i);
        // uniform_int_distribution needs a low bound that is not above the high one, so a range
        // that ends before it starts is left out.
        if (locator.GetRecordEnd(locator.GetEntryRecord(i), &end) && end >= start) {
            ranges.emplace_back(start, end);
        }
    }
    // On an empty list, size() - 1 below would wrap around to a huge index.
    if (ranges.empty()) {
        Fail("the database holds no range");
    }
    std::uniform_int_distribution<std::size_t> pick(0, ranges.size() - 1);
    for (std::size_t i = 0; i < kAddressCount; ++i) {
        w.random.push_back(any(rng));
        const auto& r = ranges[pick(rng)];
        // Ranges are picked with equal chance whatever their size, so an address in a small range
        // comes up more often than one in a large range.
        w.inRanges.push_back(std::uniform_int_distribution<std::uint32_t>(r.first, r.second)(rng));
    }
    // The visitors of the log, and how often each comes: the k-th most frequent with
    // weight 1 / k^s; the lookups are drawn independently, so their order is random.
    std::vector<std::uint32_t> visitors;
    for (std::size_t i = 0; i < kLogVisitors; ++i) {
        const auto& r = ranges[pick(rng)];
        visitors.push_back(std::uniform_int_distribution<std::uint32_t>(r.first, r.second)(rng));
    }
    std::vector<double> weights;
    for (std::size_t k = 1; k <= kLogVisitors; ++k) {
        // Rank 1 weighs 1 and rank 2 about 0.47 (1 / 2^1.1); discrete_distribution scales the sum
        // itself.
        weights.push_back(1.0 / std::pow(static_cast<double>(k), kLogZipf));
    }
    std::discrete_distribution<std::size_t> visitor(weights.begin(), weights.end());
    for (std::size_t i = 0; i < kAddressCount; ++i) {
        w.logMix.push_back(visitors[visitor(rng)]);
    }
    for (std::size_t i = 0; i < kAddressCount; ++i) {
        w.randomSock.push_back(ToSockaddr(w.random[i]));
        w.inRangesSock.push_back(ToSockaddr(w.inRanges[i]));
        w.logMixSock.push_back(ToSockaddr(w.logMix[i]));
        char text[16];
        quarnel::FormatAddress(w.random[i], text);
        w.randomText.emplace_back(text);
    }
    return w;
}

std::string LinesFile(const std::string& dataDir, const Workload& w, unsigned long count) {
    const std::string path = dataDir + "/lines-" + std::to_string(count) + ".txt";
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    // Written under another name and renamed once closed, because the check above takes any
    // readable file at path as finished.
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        Fail("cannot write " + temp);
    }
    std::mt19937 rng(count);
    std::uniform_int_distribution<std::size_t> pick(0, w.inRanges.size() - 1);
    char text[16];
    for (unsigned long i = 0; i < count; ++i) {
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

} // namespace bench
