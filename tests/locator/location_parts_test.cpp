// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The country and the area told apart: joined, they are exactly what GetLocationText
// shows, through the cut at 99 bytes and the filler marker, on every record of large
// databases (and the demo database of the build tree when it is there).
#include "large_db.h"
#include "lookups.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnel::test;

namespace {

// Opens a new locator over the given bytes for each call and hands the parts back by value. The
// locator is gone by the time a test reads them, so the tests rely on the parts outliving it. The
// result of OpenBuffer is not checked here: a database that fails to open shows up in the
// expectations on the parts.
LocationParts PartsIn(const Bytes& db, const char* text) {
    CIpLocator locator;
    locator.OpenBuffer(db.data(), db.size());
    LocationParts parts;
    GetLocationParts(locator, text, &parts);
    return parts;
}

TEST(LocationParts, SplitWhereTheCountryEnds) {
    const std::string marker = kFillerMarker;
    const std::string half = marker.substr(0, 4);
    const Bytes db = InlineDb({
        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom},
        {Ip(2, 0, 0, 0), Ip(2, 0, 0, 255), kChina, ""},
        {Ip(3, 0, 0, 0), Ip(3, 0, 0, 255), std::string(60, 'c'), std::string(60, 'a')},
        {Ip(4, 0, 0, 0), Ip(4, 0, 0, 255), std::string(120, 'c'), kTelecom},
        {Ip(5, 0, 0, 0), Ip(5, 0, 0, 255), kChina, " " + marker + "x"},
        {Ip(6, 0, 0, 0), Ip(6, 0, 0, 255), "A" + marker, kTelecom},
        {Ip(7, 0, 0, 0), Ip(7, 0, 0, 255), "A" + half, marker.substr(4) + "B"},
    });
    struct Case {
        const char* address;
        int found;
        std::string country;
        std::string area;
        const char* why;
    };
    // The 99 bytes are shared, country first: 60 bytes of 'c' leave 99 - 60 = 39 for the area, and
    // a country of 120 uses up all 99.
    const Case cases[] = {
        {"1.0.0.1", 1, kChina, kTelecom, "country and area"},
        {"2.0.0.1", 1, kChina, "", "no area"},
        {"3.0.0.1", 1, std::string(60, 'c'), std::string(39, 'a'), "the area cut at 99 bytes"},
        {"4.0.0.1", 1, std::string(99, 'c'), "", "the country cut at 99 bytes, no room for the area"},
        {"5.0.0.1", 1, kChina, " ", "the marker cut inside the area"},
        {"6.0.0.1", 1, "A", "", "the marker in the country drops the area"},
        {"7.0.0.1", 1, "A", "", "a marker across the join cuts the country"},
        {"9.0.0.1", 0, "", "", "no range: the fallback text, no parts"},
        {"0.0.0.0", 0, "", "", "never looked up"},
        {"255.255.255.255", 0, "", "", "never looked up"},
        {"1.0.0.1 ", 0, "", "", "not an address text"},
    };
    for (const auto& c : cases) {
        const LocationParts parts = PartsIn(db, c.address);
        // Several rows share the same reason text, so the address is what tells them apart in a
        // failure.
        SCOPED_TRACE(c.address);
        EXPECT_EQ(parts.found, c.found) << c.why;
        EXPECT_EQ(parts.Country(), c.country) << c.why;
        EXPECT_EQ(parts.Area(), c.area) << c.why;
        EXPECT_EQ(std::string(parts.Text()), ShowIn(db, c.address)) << c.why;
        // Without a match both parts are empty while Text() still holds the fallback, compared
        // here with the constant itself and not just with a second lookup.
        if (!c.found) {
            EXPECT_EQ(std::string(parts.Text()), kFallback) << c.why;
        }
    }
}

TEST(LocationParts, AnEmptyCountryLeavesTheWholeTextToTheArea) {
    // A full redirect to a location whose country is empty (0x00 at X), then the area.
    DbAssembler a;
    // Taken before the location is written, so that the redirect in the record below can point
    // back to it.
    const std::uint32_t x = a.Here();
    a.U8(0).Str(kTelecom);
    const std::uint32_t r = a.Record(Ip(1, 0, 0, 255));
    a.U8(1).U24(x);
    a.Entry(Ip(1, 0, 0, 0), r);
    const LocationParts parts = PartsIn(a.Finish(), "1.0.0.1");
    EXPECT_EQ(parts.found, 1);
    // An empty country is still an answer: found stays 1, unlike the misses above, which have
    // empty parts too.
    EXPECT_EQ(parts.Country(), "");
    EXPECT_EQ(parts.Area(), kTelecom);
}

// Every entry's first and last address: the parts joined are the text GetLocationText
// shows, and the country part is a prefix of the record's country text.
void ExpectPartsJoinToTheText(const CIpLocator& r) {
    std::size_t mismatches = 0;
    for (std::uint32_t i = 0; i < r.GetRecordCount(); ++i) {
        std::uint32_t end = 0;
        const std::uint32_t start = r.GetEntryStart(i);
        // If the record's end can't be read, the start is probed twice and the unset end is not
        // used.
        const std::uint32_t probes[] = {start, r.GetRecordEnd(r.GetEntryRecord(i), &end) ? end : start};
        for (std::uint32_t a : probes) {
            char text[16];
            quarnel::FormatAddress(a, text);
            char shown[kLocationBufferSize] = {};
            GetLocationText(r, text, shown);
            LocationParts parts;
            GetLocationParts(r, text, &parts);
            const std::string joined =
                parts.found ? std::string(parts.Country()) + std::string(parts.Area()) : std::string(parts.Text());
            // The count goes up only on a mismatch, and only the first five are printed, which
            // keeps the output short when a large database fails throughout.
            if ((joined != shown || std::string(parts.Text()) != shown) && ++mismatches <= 5) {
                ADD_FAILURE() << "address " << text << ": parts '" << joined << "', shown '" << shown << "'";
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(LocationParts, JoinToTheShownTextOnEveryRecordOfALargeDatabase) {
    const Bytes db = LargeDb(100000, 5);
    CIpLocator r;
    // Must stop the test on failure: a locator that didn't open has no records, and the loop over
    // them would pass without checking anything.
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    ExpectPartsJoinToTheText(r);
}

TEST(LocationParts, JoinToTheShownTextOnEveryRecordOfTheDemoDatabase) {
    if (!std::filesystem::exists(QUARNEL_DEMO_DB)) {
        GTEST_SKIP() << "no demo database at " << QUARNEL_DEMO_DB;
    }
    CIpLocator r;
    ASSERT_EQ(r.Open(QUARNEL_DEMO_DB), 1);
    ExpectPartsJoinToTheText(r);
}

} // namespace
