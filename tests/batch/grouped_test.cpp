// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch looks short lines up in groups, with prefetches between the steps. Whatever
// the grouping, every output line must be the one the reader's own GetLocationText gives
// for that line alone: checked over a large database with the fast index built, on a mix
// of addresses in ranges, range ends, gaps and texts that are no address.
#include "batch_db.h"
#include "batch_run.h"
#include "large_db.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace quarnel;
using namespace quarnel::test;

namespace {

TEST(BatchGrouped, EveryLineAsTheReaderAnswersItAlone) {
    std::vector<Range> ranges;
    const Bytes db = LargeDb(60000, 7, &ranges);
    ASSERT_FALSE(ranges.empty());

    std::mt19937 rng(11);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    std::vector<std::string> lines;
    for (int i = 0; i < 50000; ++i) {
        const Range& r = ranges[pick(static_cast<std::uint32_t>(ranges.size()))];
        char text[16];
        switch (pick(12)) {
        case 0:
            FormatAddress(r.start, text);
            lines.emplace_back(text);
            break;
        case 1:
            FormatAddress(r.end, text);
            lines.emplace_back(text);
            break;
        case 2:
            FormatAddress(r.end + 1, text);
            lines.emplace_back(text);
            break; // often a gap
        case 3:
            FormatAddress(r.start - 1, text);
            lines.emplace_back(text);
            break;
        case 4:
            FormatAddress(static_cast<std::uint32_t>(rng()), text);
            lines.emplace_back(text);
            break;
        case 5:
            FormatAddress(r.start, text);
            lines.push_back(" " + std::string(text));
            break;
        case 6:
            FormatAddress(r.start, text);
            lines.push_back(std::string(text) + " ");
            break;
        case 7: lines.emplace_back(i % 2 ? "0.0.0.0" : "255.255.255.255"); break;
        case 8: lines.emplace_back(""); break;                           // skipped
        case 9: lines.push_back(std::string(40 + pick(60), 'x')); break; // short and long non-addresses
        case 10:
            FormatAddress(r.start, text);
            lines.push_back(std::string(text) + std::string(1, '\0') + "tail");
            break;
        default: lines.push_back("0" + std::to_string(pick(256)) + ".1.2.3"); break; // leading zeros
        }
    }
    std::string input;
    for (const auto& l : lines) {
        input += l + "\n";
    }

    CIpLocator expectedReader;
    ASSERT_EQ(expectedReader.OpenBuffer(db.data(), db.size()), 1);
    std::string expected;
    for (const auto& l : lines) {
        const std::string copy = l.substr(0, l.find('\0'));
        if (l.empty()) {
            continue;
        }
        char b[kLocationBufferSize] = {};
        GetLocationText(expectedReader, copy.c_str(), b);
        expected += copy + b + kNl;
    }

    CIpLocator locator;
    ASSERT_EQ(locator.OpenBuffer(db.data(), db.size()), 1);
    ASSERT_TRUE(locator.BuildFastIndex()) << "the grouped lookups must be checked with the fast index in use";
    std::istringstream in(input);
    std::ostringstream out;
    BatchReason why = BatchReason::None;
    ASSERT_EQ(RunBatchOnStreams(in, out, locator, BatchOptions{}, &why), 1);
    const std::string got = out.str();
    ASSERT_EQ(got.size(), expected.size());
    // Find the first differing line, so that a failure names it.
    if (got != expected) {
        std::size_t at = 0;
        while (got[at] == expected[at]) {
            ++at;
        }
        const std::size_t lineStart = expected.rfind('\n', at) + 1;
        FAIL() << "first difference in the output line starting '" << expected.substr(lineStart, 40) << "'";
    }
}

} // namespace
