// Malformed databases: whatever the file holds, the reader never reads outside it and a
// lookup either answers or fails. Run under AddressSanitizer to catch a stray read.
#include "locator_test_util.h"

#include <gtest/gtest.h>

using namespace quarnel::test;

namespace {


// The probes take in starts, inner addresses, an end, an address beyond the fixture's ranges and
// both ends of the number space. They begin at 1 because the number 0 is not looked up.
const std::uint32_t kProbes[] = {1, Ip(1, 0, 0, 0), Ip(1, 0, 0, 9), Ip(2, 0, 0, 0), Ip(2, 0, 0, 200),
                                 Ip(3, 0, 0, 0), Ip(3, 0, 0, 255), Ip(4, 0, 0, 0), 0xFFFFFFFEu, 0xFFFFFFFFu};

// Every probe gives a text or nothing; the exact copy of the bytes (not a pointer into
// the original) lets AddressSanitizer see a read past the end.
void ProbeAll(const Bytes& db, const std::string& what) {
    const std::vector<std::uint8_t> exact(db.begin(), db.end());
    CIpLocator locator;
    // The result is ignored on purpose: after a failed open the lookups below must still end in a
    // plain miss.
    locator.OpenBuffer(exact.data(), exact.size());
    for (std::uint32_t a : kProbes) {
        char out[kLocationBufferSize];
        const int found = locator.LookupAddress(a, out, sizeof out);
        // The buffer is not initialised, so its length is taken only after a successful lookup;
        // the order of the two conditions matters.
        EXPECT_TRUE(found == 0 || std::strlen(out) < kLocationBufferSize) << what;
        char b[kLocationBufferSize] = {};
        char text[16];
        quarnel::FormatAddress(a, text);
        GetLocationText(locator, text, b);
        EXPECT_LT(std::strlen(b), kLocationBufferSize) << what;
        // The parts told apart join to the same text.
        LocationParts parts;
        GetLocationParts(locator, text, &parts);
        EXPECT_EQ(std::string(parts.Text()), std::string(b)) << what;
        // The joined text must agree for a miss as well, but country and area are compared only
        // when a record was found.
        if (parts.found) {
            EXPECT_EQ(std::string(parts.Country()) + std::string(parts.Area()), std::string(b)) << what;
        }
    }
}

TEST(MalformedDb, ValidFixtureAnswersEveryProbe) {
    // A control for the tests below: the undamaged fixture answers, so their failures come from
    // the damage.
    const Bytes db = MixedFormsDb();
    EXPECT_EQ(LookupIn(db, Ip(1, 0, 0, 1)), kBeijing + kTelecom);
    EXPECT_EQ(LookupIn(db, Ip(2, 0, 0, 1)), kChina + kTelecom);
    EXPECT_EQ(LookupIn(db, Ip(3, 0, 0, 1)), kChina + kTelecom);
}

TEST(MalformedDb, TruncatedAtEveryLengthNeverReadsOutside) {
    const Bytes db = MixedFormsDb();
    for (std::size_t length = 0; length < db.size(); ++length) {
        // The cut keeps the first length bytes. The full size is left out of the loop because that
        // file is whole.
        Bytes cut(db.begin(), db.begin() + static_cast<std::ptrdiff_t>(length));
        ProbeAll(cut, "truncated to " + std::to_string(length) + " bytes");
        CIpLocator locator;
        // The header is two 4-byte offsets, so 7 bytes or fewer cannot hold it. From 8 bytes on
        // the open may go either way, and only the probes judge the file.
        if (length < 8) {
            EXPECT_EQ(locator.OpenBuffer(cut.data(), cut.size()), 0) << length;
        }
    }
}

TEST(MalformedDb, BrokenHeadersAndOffsetsFailOrAnswerSafely) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        LocatorError openError; // None when Open still succeeds
    };
    const Bytes valid = MixedFormsDb();
    // The header stores numbers with the low byte first. The fourth byte is cast before its shift,
    // because it would otherwise be an int, where a top bit of 1 lands in the sign.
    const std::uint32_t first = valid[0] | valid[1] << 8 | valid[2] << 16 | static_cast<std::uint32_t>(valid[3]) << 24;
    // Writes the low byte first, as the header stores it: 0x01020304 becomes 04 03 02 01. Position
    // 0 holds the first index offset and position 4 the last.
    auto setU32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    // An index entry takes 7 bytes, with the record offset in bytes 4 to 6. A last offset of first
    // - 7 therefore makes the unsigned difference wrap. With both offsets 0 the header itself is
    // read as an entry, which lies inside the file, so the open succeeds. Replacing each zero byte
    // also changes the header's high bytes, which throws its offsets far outside. The redirect
    // cases treat any byte 1 or 2 between header and index as a flag.
    const Case cases[] = {
        {"last index below first wraps the count",
         [&](Bytes& b) { setU32(b, 4, first - 7); }, LocatorError::IndexWrapped},
        {"header points past the end",
         [&](Bytes& b) { setU32(b, 0, 0xFFFFFFF0u); setU32(b, 4, 0xFFFFFFF0u); }, LocatorError::IndexOutside},
        {"last index entry runs past the end",
         [&](Bytes& b) { setU32(b, 4, static_cast<std::uint32_t>(b.size())); }, LocatorError::IndexOutside},
        {"an index of 600 million entries",
         [&](Bytes& b) { setU32(b, 4, 0xFFFFFFFFu); }, LocatorError::IndexOutside},
        {"header points into itself",
         [&](Bytes& b) { setU32(b, 0, 0); setU32(b, 4, 0); }, LocatorError::None},
        {"record offsets past the end",
         [&](Bytes& b) { for (std::size_t e = first; e + 7 <= b.size(); e += 7) { b[e + 4] = b[e + 5] = b[e + 6] = 0xFF; } },
         LocatorError::None},
        {"every redirect target past the end",
         [&](Bytes& b) { for (std::size_t i = 8; i < first; ++i) { if (b[i] == 1 || b[i] == 2) { b[i + 1] = b[i + 2] = b[i + 3] = 0xFF; } } },
         LocatorError::None},
        {"strings without a NUL up to the end of the file",
         [&](Bytes& b) { for (auto& byte : b) { if (byte == 0) { byte = 'x'; } } }, LocatorError::IndexOutside},
        {"redirects that point at themselves",
         [&](Bytes& b) { for (std::size_t i = 8; i + 4 <= first; ++i) { if (b[i] == 1 || b[i] == 2) { b[i + 1] = static_cast<std::uint8_t>(i); b[i + 2] = static_cast<std::uint8_t>(i >> 8); b[i + 3] = 0; } } },
         LocatorError::None},
        {"redirects into the index",
         [&](Bytes& b) { for (std::size_t i = 8; i + 4 <= first; ++i) { if (b[i] == 1 || b[i] == 2) { b[i + 1] = static_cast<std::uint8_t>(first); b[i + 2] = static_cast<std::uint8_t>(first >> 8); b[i + 3] = 0; } } },
         LocatorError::None},
    };
    for (const auto& c : cases) {
        // Each damage edits its argument in place, so it gets a fresh copy; the offset first stays
        // right because it was read from the valid file.
        Bytes db = valid;
        c.damage(db);
        CIpLocator locator;
        const std::vector<std::uint8_t> exact(db.begin(), db.end());
        const int opened = locator.OpenBuffer(exact.data(), exact.size());
        EXPECT_EQ(opened, c.openError == LocatorError::None ? 1 : 0) << c.name;
        EXPECT_EQ(locator.GetLastError(), c.openError) << c.name;
        ProbeAll(db, c.name);
    }
}

TEST(MalformedDb, StringRunningToTheEndOfTheFileFails) {
    // Header, one index entry right after it, and a record whose country text has no
    // NUL: the file ends inside it.
    const std::string raw("\x08\0\0\0\x08\0\0\0"   // first and last index offset 8
                          "\0\0\0\x01\x0F\0\0"       // 1.0.0.0 -> record at 15
                          "\xFF\0\0\x01"                // end 1.0.0.255
                          "abc",
                          22);
    // The explicit length of raw is 8 header bytes, 7 of the entry, 4 of the end address and 3 of
    // text, 22 in all. Without it the string would stop at the first NUL. The record begins at 8 +
    // 7 = 15.
    const Bytes db(raw.begin(), raw.end());
    EXPECT_EQ(LookupIn(db, Ip(1, 0, 0, 1)), std::nullopt) << "a text that runs to the end of the file fails";
    EXPECT_EQ(ShowIn(db, "1.0.0.1"), kFallback);
    Bytes terminated = db;
    // The first NUL ends the country at offset 22; the second, at offset 23, is an empty area.
    terminated.push_back(0);
    terminated.push_back(0);
    EXPECT_EQ(LookupIn(terminated, Ip(1, 0, 0, 1)), std::string("abc")) << "the same record with its NUL reads";
    // Now the file has 23 bytes and the area would have to start at offset 23, just past the last
    // one.
    terminated.pop_back();
    EXPECT_EQ(LookupIn(terminated, Ip(1, 0, 0, 1)), std::nullopt) << "an area part that would start past the end fails";
}

} // namespace
