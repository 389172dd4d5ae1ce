// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The index search: tie-breaks, gaps, the first and last entries, and the life cycle of
// the reader over a real file.
#include "lookups.h"

#include <gtest/gtest.h>

using namespace quarnel::test;

namespace {

const std::vector<Range> kRanges = {
    {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "one", ""},
    {Ip(1, 0, 1, 0), Ip(1, 0, 3, 255), "two", "b"},  // adjacent to the first
    {Ip(5, 0, 0, 0), Ip(5, 0, 0, 0), "three", ""},   // a single address
    {Ip(9, 0, 0, 0), Ip(200, 0, 0, 0), "four", "d"}, // after a gap
    {Ip(255, 255, 255, 0), Ip(255, 255, 255, 255), "last", ""},
};

TEST(LocatorSearch, TieBreaksAndGaps) {
    const Bytes db = InlineDb(kRanges);
    struct Case {
        std::uint32_t address;
        std::optional<std::string> expected;
        const char* why;
    };
    const Case cases[] = {
        {Ip(0, 255, 255, 255), std::nullopt, "below the first start lies in no range"},
        {Ip(1, 0, 0, 0), "one", "the first start"},
        {Ip(1, 0, 0, 255), "one", "an end address is found"},
        {Ip(1, 0, 1, 0), "twob", "a start belongs to its own entry"},
        {Ip(1, 0, 3, 255), "twob", "the end of an adjacent range"},
        {Ip(1, 0, 4, 0), std::nullopt, "one above an end, in a gap"},
        {Ip(4, 255, 255, 255), std::nullopt, "the address below a start, in a gap"},
        {Ip(5, 0, 0, 0), "three", "a single-address range"},
        {Ip(5, 0, 0, 1), std::nullopt, "one above a single-address range"},
        {Ip(100, 0, 0, 0), "fourd", "inside a wide range"},
        {Ip(255, 255, 255, 254), "last", "the last range"},
        {0xFFFFFFFFu, "last", "the top address by number"},
        {0, std::nullopt, "address number 0 is never looked up"},
    };
    for (const auto& c : cases) {
        // A miss is std::nullopt, which compares unequal to a found but empty text, so the two
        // cannot be confused.
        EXPECT_EQ(LookupIn(db, c.address), c.expected) << c.why;
    }
}

TEST(LocatorSearch, ZeroIsNeverLookedUpEvenWhenTheFirstRangeStartsThere) {
    const Bytes db = InlineDb({{0, Ip(0, 255, 255, 255), "zero", ""}, {Ip(1, 0, 0, 0), Ip(1, 0, 0, 9), "x", ""}});
    EXPECT_EQ(LookupIn(db, 0), std::nullopt);
    // Address 1 lies in the same range. Its answer proves that the entry is stored and reachable,
    // so the miss above comes from the number 0 alone.
    EXPECT_EQ(LookupIn(db, 1), std::string("zero"));
}

TEST(LocatorSearch, OneEntryAndEveryCountUpToSeventeen) {
    // With one entry the search goes straight to the end test; with more, every entry
    // must be reachable from its start, its end and an address in between.
    for (std::uint32_t n = 1; n <= 17; ++n) {
        std::vector<Range> ranges;
        // The index goes into the second octet and each range stops at 99, so a gap runs from
        // 10.i.0.100 up to the next start. The counts up to 17 fall on both sides of 2, 4, 8 and
        // 16, which gives even and uneven splits.
        for (std::uint32_t i = 0; i < n; ++i) {
            ranges.push_back({Ip(10, i, 0, 0), Ip(10, i, 0, 99), "r" + std::to_string(i), ""});
        }
        const Bytes db = InlineDb(ranges);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::string name = "r" + std::to_string(i);
            EXPECT_EQ(LookupIn(db, Ip(10, i, 0, 0)), name) << n << " entries, start of " << i;
            EXPECT_EQ(LookupIn(db, Ip(10, i, 0, 50)), name) << n << " entries, inside " << i;
            EXPECT_EQ(LookupIn(db, Ip(10, i, 0, 99)), name) << n << " entries, end of " << i;
            // For the last entry this is also an address above the whole index.
            EXPECT_EQ(LookupIn(db, Ip(10, i, 0, 100)), std::nullopt) << n << " entries, gap after " << i;
        }
        EXPECT_EQ(LookupIn(db, Ip(9, 255, 255, 255)), std::nullopt) << n << " entries, below the first";
    }
}

TEST(LocatorLifecycle, OpensMapsAndClosesARealFile) {
    // Locals are destroyed in reverse order, so the directory, declared first, outlives the reader
    // that has its file open.
    TempDir dir;
    const auto path = dir.Write("qqwry.dat", InlineDb(kRanges));
    CIpLocator locator;
    ASSERT_EQ(locator.Open(path.string().c_str()), 1);
    // One record per range: the gaps add none.
    EXPECT_EQ(locator.GetRecordCount(), kRanges.size());
    char out[kLocationBufferSize];
    EXPECT_EQ(locator.LookupText("100.1.2.3", out, sizeof out), 1);
    EXPECT_STREQ(out, "fourd");
    EXPECT_EQ(locator.Close(), 1) << "a file was open and is released";
    EXPECT_EQ(locator.Close(), 0) << "nothing left to release";
    // Only the return value counts here, because the buffer was already filled by the earlier
    // lookup.
    EXPECT_EQ(locator.LookupText("100.1.2.3", out, sizeof out), 0) << "a closed reader answers nothing";
}

TEST(LocatorLifecycle, FailedOpenLeavesNoRecordsAndEveryLookupFails) {
    TempDir dir;
    const auto empty = dir.Write("empty.dat", std::string_view());
    struct Case {
        std::string path;
        LocatorError error;
    };
    const Case cases[] = {
        {(dir.path() / "missing.dat").string(), LocatorError::NotFound},
        {empty.string(), LocatorError::Empty},
        {dir.path().string(), LocatorError::NotRegularFile},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so no error or record count carries over from the one
        // before.
        CIpLocator locator;
        EXPECT_EQ(locator.Open(c.path.c_str()), 0) << c.path;
        EXPECT_EQ(locator.GetLastError(), c.error) << c.path;
        EXPECT_EQ(locator.GetRecordCount(), 0u) << c.path;
        char b[kLocationBufferSize] = {};
        GetLocationText(locator, "1.2.3.4", b);
        EXPECT_EQ(std::string(b), kFallback) << c.path;
    }
}

TEST(LocatorLifecycle, ReopeningAndDestroyingAnOpenReaderReleaseEverything) {
    TempDir dir;
    const auto path = dir.Write("qqwry.dat", InlineDb(kRanges));
    // Thousands of readers opened and never closed: the destructor must release the
    // file, the mapping and the view, or the process runs out of descriptors.
    for (int i = 0; i < 5000; ++i) {
        CIpLocator locator;
        ASSERT_EQ(locator.Open(path.string().c_str()), 1) << "open number " << i;
        // The second Open meets a reader that already holds a file and must let go of it first.
        // With the destructor at the end of each pass, the loop makes 10000 opens.
        ASSERT_EQ(locator.Open(path.string().c_str()), 1) << "reopen number " << i;
    }
}

} // namespace
