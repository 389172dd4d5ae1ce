// The fast index finds exactly what the plain binary search finds: over a million
// addresses and every range boundary of large databases, over crafted indexes (equal
// starts, crowded and empty 16-bit prefixes), and not at all over an unsorted index.
#include "db_assembler.h"
#include "large_db.h"

#include "ip_locator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace quarnel::test {
namespace {

// Every address worth a look: a million at random, and each entry's start and end with
// their neighbours.
std::vector<std::uint32_t> Probes(const CIpLocator& r) {
    std::vector<std::uint32_t> probes{0, 1, 0xFFFF, 0x10000, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::mt19937 rng(7);
    for (int i = 0; i < 1000000; ++i) {
        probes.push_back(static_cast<std::uint32_t>(rng()));
    }
    for (std::uint32_t i = 0; i < r.GetRecordCount(); ++i) {
        const std::uint32_t start = r.GetEntryStart(i);
        std::uint32_t end = 0;
        probes.insert(probes.end(), {start - 1, start, start + 1});
        if (r.GetRecordEnd(r.GetEntryRecord(i), &end)) {
            probes.insert(probes.end(), {end - 1, end, end + 1});
        }
    }
    return probes;
}

// Compares both searches on every probe, and on every 16th the whole lookup, bytes and
// result, with a decode of what the plain search found.
void ExpectSameAsPlain(const CIpLocator& r) {
    std::size_t mismatches = 0;
    std::size_t n = 0;
    char fast[kLocationBufferSize];
    char plain[kLocationBufferSize];
    for (std::uint32_t a : Probes(r)) {
        const std::uint32_t expected = r.FindRecordPlain(a);
        const std::uint32_t got = r.FindRecord(a);
        if (got != expected && ++mismatches <= 5) {
            ADD_FAILURE() << "address " << a << ": fast " << got << ", plain " << expected;
        }
        if (n++ % 16 == 0 && a != 0) {
            std::memset(fast, 0x5A, sizeof fast);
            const int fastResult = r.LookupAddress(a, fast, sizeof fast);
            const int plainResult = r.DecodeRecord(expected, plain, sizeof plain);
            EXPECT_EQ(fastResult, plainResult) << a;
            EXPECT_EQ(0, std::memcmp(fast, plain, sizeof fast)) << a;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(FastIndex, AgreesWithThePlainSearchOnALargeDatabase) {
    const Bytes db = LargeDb(500000, 99);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    ASSERT_TRUE(r.BuildFastIndex());
    ExpectSameAsPlain(r);
}

TEST(FastIndex, AgreesWithThePlainSearchOnTheDemoDatabase) {
    if (!std::filesystem::exists(QUARNEL_DEMO_DB)) {
        GTEST_SKIP() << "no demo database at " << QUARNEL_DEMO_DB;
    }
    CIpLocator r;
    ASSERT_EQ(r.Open(QUARNEL_DEMO_DB), 1);
    ASSERT_TRUE(r.BuildFastIndex());
    ExpectSameAsPlain(r);
}

TEST(FastIndex, AgreesOnEqualStartsAndCrowdedOrEmptyPrefixes) {
    std::vector<Range> ranges;
    ranges.push_back({Ip(0, 0, 0, 7), Ip(0, 0, 0, 9), kChina, kBeijing});
    // Starts on, just below and just above prefix boundaries, with gaps between.
    for (std::uint32_t p = 1; p < 300; p += 3) {
        const std::uint32_t base = p << 16;
        ranges.push_back({base - 2, base - 1, kChina, ""});
        ranges.push_back({base, base, kChina, kShanghai});
        ranges.push_back({base + 5, base + 0x7FFF, kChina, kTelecom});
    }
    // Equal starts one after another: the last of them is the one found.
    for (int i = 0; i < 4; ++i) {
        ranges.push_back({Ip(20, 0, 0, 0), Ip(20, 0, 0, static_cast<std::uint32_t>(10 * i)), kChina,
                          std::string(static_cast<std::size_t>(i + 1), 'x')});
    }
    // One prefix holding two thousand ranges, then a range over many empty prefixes.
    for (std::uint32_t i = 0; i < 2000; ++i) {
        ranges.push_back({Ip(30, 1, 0, 0) + 4 * i, Ip(30, 1, 0, 0) + 4 * i + 2, kChina, std::to_string(i)});
    }
    ranges.push_back({Ip(40, 0, 0, 0), Ip(90, 0, 0, 0), kChina, ""});
    ranges.push_back({0xFFFFFF00u, 0xFFFFFFFFu, kChina, "last"});
    const Bytes db = InlineDb(ranges);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    ASSERT_TRUE(r.BuildFastIndex());
    ExpectSameAsPlain(r);
    char out[kLocationBufferSize];
    ASSERT_EQ(r.LookupAddress(Ip(20, 0, 0, 5), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), kChina + "xxxx");
}

TEST(FastIndex, IsNeverBuiltOverAnUnsortedIndex) {
    std::vector<Range> ranges;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        ranges.push_back({Ip(1, 0, 0, 0) + 1000 * i, Ip(1, 0, 0, 0) + 1000 * i + 500, kChina, std::to_string(i)});
    }
    std::swap(ranges[100], ranges[4000]);
    const Bytes db = InlineDb(ranges);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    EXPECT_FALSE(r.BuildFastIndex());
    ExpectSameAsPlain(r); // far more searches than it takes to try building it
    EXPECT_FALSE(r.HasFastIndex());
}

TEST(FastIndex, IsBuiltOnlyAfterManySearchesAndFreedOnClose) {
    const Bytes db = LargeDb(20000, 5);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    char out[kLocationBufferSize];
    r.LookupAddress(Ip(100, 1, 2, 3), out, sizeof out);
    EXPECT_FALSE(r.HasFastIndex()); // a single lookup never pays for it
    for (std::uint32_t i = 0; i < 200000 && !r.HasFastIndex(); ++i) {
        r.LookupAddress(i * 7919u + 1, out, sizeof out);
    }
    EXPECT_TRUE(r.HasFastIndex());
    r.Close();
    EXPECT_FALSE(r.HasFastIndex());

    const Bytes small = InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kBeijing}});
    ASSERT_EQ(r.OpenBuffer(small.data(), small.size()), 1);
    EXPECT_FALSE(r.BuildFastIndex()); // too small to gain anything
}

} // namespace
} // namespace quarnel::test
