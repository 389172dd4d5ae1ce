// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Hostile offsets: record offsets and redirects that point past the end of the file, at
// themselves, into the index or the header, in circles, and at the 16 MiB edge of what a
// 24-bit offset can reach. Each is followed once at most, and read only inside the file.
#include "hostile_db.h"
#include "lookups.h"

#include "db_format.h"

#include <gtest/gtest.h>

using namespace quarnel::test;

namespace {

TEST(HostileOffsets, ValidFixtureAnswersEveryProbe) {
    const Bytes db = MixedFormsDb();
    EXPECT_EQ(LookupIn(db, Ip(1, 0, 0, 1)), kBeijing + kTelecom);
    EXPECT_EQ(LookupIn(db, Ip(2, 0, 0, 1)), kChina + kTelecom);
    EXPECT_EQ(LookupIn(db, Ip(3, 0, 0, 1)), kChina + kTelecom);
}

// The offsets of MixedFormsDb's records, redirects and references broken one way or
// another.
TEST(HostileOffsets, BrokenOffsetsFailOrAnswerSafely) {
    const std::uint32_t first = quarnel::format::ReadU32(MixedFormsDb().data());
    const Damage rows[] = {
        {"record offsets past the end",
         [&](Bytes& b) {
             for (std::size_t e = first; e + 7 <= b.size(); e += 7) {
                 b[e + 4] = b[e + 5] = b[e + 6] = 0xFF;
             }
         },
         LocatorError::None},
        {"every redirect target past the end",
         [&](Bytes& b) {
             for (std::size_t i = 8; i < first; ++i) {
                 if (b[i] == 1 || b[i] == 2) {
                     b[i + 1] = b[i + 2] = b[i + 3] = 0xFF;
                 }
             }
         },
         LocatorError::None},
        {"redirects that point at themselves",
         [&](Bytes& b) {
             for (std::size_t i = 8; i + 4 <= first; ++i) {
                 if (b[i] == 1 || b[i] == 2) {
                     b[i + 1] = static_cast<std::uint8_t>(i);
                     b[i + 2] = static_cast<std::uint8_t>(i >> 8);
                     b[i + 3] = 0;
                 }
             }
         },
         LocatorError::None},
        {"redirects into the index",
         [&](Bytes& b) {
             for (std::size_t i = 8; i + 4 <= first; ++i) {
                 if (b[i] == 1 || b[i] == 2) {
                     b[i + 1] = static_cast<std::uint8_t>(first);
                     b[i + 2] = static_cast<std::uint8_t>(first >> 8);
                     b[i + 3] = 0;
                 }
             }
         },
         LocatorError::None},
    };
    for (const auto& row : rows) {
        CheckDamage(row);
    }
}

TEST(HostileOffsets, RedirectsInCirclesAreFollowedOnceOnly) {
    using namespace std::string_literals;
    auto record = [](std::string bytes) { return [bytes] { return OneRecordAt15(bytes); }; };
    // The record is at 15 and its location part at 19.
    const Row rows[] = {
        // A full redirect to itself: the byte at X is 0x01, read as the first byte of text.
        {"a full redirect to itself", record(kEnd + "\x01\x13\x00\x00"s), LocatorError::None, "\x01\x13"},
        // A full redirect to a country redirect that points back at the full redirect.
        {"a full redirect to a country redirect back to it", record(kEnd + "\x01\x17\x00\x00\x02\x13\x00\x00\x00"s),
         LocatorError::None, "\x01\x17"},
        // An area reference to itself: the text at A is 0x01 and its offset's bytes.
        {"an area reference to itself", record(kEnd + "ab\0\x01\x16\x00\x00"s), LocatorError::None, "ab\x01\x16"},
        // A country redirect to offset 0 reads the header as text, up to its first NUL.
        {"a country redirect to the header", record(kEnd + "\x02\x00\x00\x00\x00"s), LocatorError::None, "\x08"},
        // A full redirect into the index reads the entry as text: 00 00 00 01 0F 00 00.
        {"a full redirect into the index", record(kEnd + "\x01\x08\x00\x00"s), LocatorError::None, ""},
        {"a country redirect to the record's own end address", record(kEnd + "\x02\x0F\x00\x00\x00"s),
         LocatorError::None, "\xFF"},
    };
    for (const auto& row : rows) {
        Check(row);
    }
}

TEST(HostileOffsets, StringsAndRecordsAtTheSixteenMebibyteEdge) {
    using namespace std::string_literals;
    const std::string toEdge = U24Bytes(kEdge);
    const Row rows[] = {
        {"a country text at 16 MiB - 1, its NUL at 16 MiB",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "A\0"s, 100); }, LocatorError::None, "A"},
        {"an area text at 16 MiB - 1 by reference", [&] { return EdgeDb(15, kEnd + "c\0\x01"s + toEdge, "A\0"s, 2); },
         LocatorError::None, "cA"},
        {"a text at 16 MiB - 1 that is the file's last byte",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "A", 1); },
         LocatorError::None,
         {}},
        {"a text at 16 MiB - 1 without a NUL to the end of the file",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "A", 4096, 'x'); },
         LocatorError::None,
         {}},
        {"an empty text at 16 MiB - 1, the file's last byte",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "\0"s, 1); }, LocatorError::None, ""},
        {"a full redirect to 16 MiB - 1, whose 0x02 has no offset",
         [&] { return EdgeDb(15, kEnd + "\x01" + toEdge, "\x02", 1); },
         LocatorError::None,
         {}},
        {"the highest record offset, its text past 16 MiB", [&] { return EdgeDb(kEdge, "", kEnd + "far\0\0"s, 10); },
         LocatorError::None, "far"},
        {"the highest record offset, cut inside its end address",
         [&] { return EdgeDb(kEdge, "", kEnd.substr(0, 2), 2); },
         LocatorError::None,
         {}},
        {"an inline text across the 16 MiB line",
         [&] { return EdgeDb(kEdge - 10, kEnd + std::string(30, 'y') + "\0\0"s, "", 40); }, LocatorError::None,
         std::string(30, 'y')},
    };
    for (const auto& row : rows) {
        Check(row);
    }
}

} // namespace
