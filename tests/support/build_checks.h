// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Helpers of the builder tests: building ranges into bytes, and checking a database
// against the ranges it was built from, address by address.
#pragma once

#include "db_builder.h"
#include "db_inspector.h"
#include "ip_locator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quarnel::test {

using builder::BuildRange;

// The layout's tests build texts that begin with the bytes 0x01 and 0x02, which a build
// refuses unless allowed: by default they are allowed here.
inline builder::BuildOptions LayoutOptions() {
    builder::BuildOptions options;
    options.allowControlCharacters = true;
    return options;
}

inline std::vector<std::uint8_t> BuildOrDie(const std::vector<BuildRange>& ranges,
                                            const builder::BuildOptions& options = LayoutOptions()) {
    std::vector<std::uint8_t> bytes;
    builder::BuildProblem problem;
    EXPECT_TRUE(builder::LayoutDatabase(ranges, options, &bytes, &problem)) << builder::DescribeProblem(problem);
    return bytes;
}

// What the reader gives for an address: the decoded text, or nothing.
inline bool ReadBack(const CIpLocator& locator, std::uint32_t address, std::string* text) {
    const std::uint32_t r = locator.FindRecord(address);
    char out[kLocationBufferSize];
    if (r == 0 || !locator.DecodeRecord(r, out, sizeof out)) {
        return false;
    }
    *text = out;
    if (address != 0) {
        // LookupAddress must agree (it never looks up address 0).
        char viaLookup[kLocationBufferSize];
        EXPECT_EQ(locator.LookupAddress(address, viaLookup, sizeof viaLookup), 1);
        EXPECT_EQ(std::string(viaLookup), *text);
    }
    return true;
}

// Checks every range's ends, neighbours of its ends and a middle address, the gaps
// around it, and each entry's texts as the inspector decodes them apart.
inline void ExpectAnswersAsRanges(const std::vector<std::uint8_t>& bytes, std::vector<BuildRange> ranges,
                                  const std::string& what) {
    CIpLocator locator;
    ASSERT_EQ(locator.OpenBuffer(bytes.data(), bytes.size()), 1) << what;
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    ASSERT_EQ(locator.GetRecordCount(), ranges.size()) << what;
    builder::DbInspector inspector(bytes.data(), bytes.size());
    builder::DbProblem problem;
    ASSERT_TRUE(inspector.ReadHeader(&problem)) << what;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const BuildRange& r = ranges[i];
        const std::string expected = r.country + r.area;
        std::vector<std::uint32_t> inside = {r.start, r.end, r.start + (r.end - r.start) / 2};
        if (r.end > r.start) {
            inside.push_back(r.start + 1);
            inside.push_back(r.end - 1);
        }
        for (std::uint32_t a : inside) {
            std::string text;
            ASSERT_TRUE(ReadBack(locator, a, &text)) << what << ": address " << a << " of range " << i;
            ASSERT_EQ(text, expected) << what << ": address " << a << " of range " << i;
        }
        const bool gapBefore = r.start > 0 && (i == 0 || ranges[i - 1].end < r.start - 1);
        const bool gapAfter = r.end < 0xFFFFFFFFu && (i + 1 == ranges.size() || ranges[i + 1].start > r.end + 1);
        std::string text;
        if (gapBefore) {
            EXPECT_FALSE(ReadBack(locator, r.start - 1, &text)) << what << ": the gap before range " << i;
        }
        if (gapAfter) {
            EXPECT_FALSE(ReadBack(locator, r.end + 1, &text)) << what << ": the gap after range " << i;
        }
        builder::EntryTexts texts;
        ASSERT_EQ(inspector.Decode(static_cast<std::uint32_t>(i), &texts, &problem), builder::EntryState::Ok)
            << what << ": entry " << i << ": " << builder::DescribeProblem(problem);
        EXPECT_EQ(texts.start, r.start) << what << ": entry " << i;
        EXPECT_EQ(texts.end, r.end) << what << ": entry " << i;
        EXPECT_EQ(texts.country, r.country) << what << ": entry " << i;
        EXPECT_EQ(texts.area, r.area) << what << ": entry " << i;
    }
    // Everything the reader relies on holds; texts with control characters are the ranges'
    // own (compared above), which verify names for what a terminal would do with them.
    std::vector<builder::DbProblem> problems;
    inspector.Verify([&](const builder::DbProblem& p) {
        if (p.issue != builder::DbIssue::TextHasControl) {
            problems.push_back(p);
        }
    });
    EXPECT_TRUE(problems.empty()) << what << ": " << builder::DescribeProblem(problems.front());
}

} // namespace quarnel::test
