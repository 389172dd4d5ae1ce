// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The checks and fixtures of the hostile-database suites: see hostile_db.h.
#include "hostile_db.h"

#include "watchdog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quarnel::test {
namespace {

// Runs the reader over damaged or handmade databases and checks how opening ends and what lookups
// give. CheckDamage alters a fresh MixedFormsDb and hands it to ProbeAll, which asks for these
// addresses through each lookup call and compares the results; Check does the same job for files
// made by a row, with one expected answer. OneRecordAt15 and EdgeDb make such files by hand,
// without Finish, so the header and index are written as plain bytes.
const std::uint32_t kProbes[] = {1,
                                 Ip(1, 0, 0, 0),
                                 Ip(1, 0, 0, 9),
                                 Ip(2, 0, 0, 0),
                                 Ip(2, 0, 0, 200),
                                 Ip(3, 0, 0, 0),
                                 Ip(3, 0, 0, 255),
                                 Ip(4, 0, 0, 0),
                                 0xFFFFFFFEu,
                                 0xFFFFFFFFu};

} // namespace

void ProbeAll(const Bytes& db, const std::string& what) {
    // A vector grown by push_back may own spare room, where a read just past the end could go
    // unnoticed.
    const std::vector<std::uint8_t> exact(db.begin(), db.end());
    CIpLocator locator;
    // The result is not checked: lookups on a reader that failed to open must pass the same checks
    // below.
    locator.OpenBuffer(exact.data(), exact.size());
    for (std::uint32_t a : kProbes) {
        char out[kLocationBufferSize];
        const int found = locator.LookupAddress(a, out, sizeof out);
        // The buffer is not initialised, so its text is looked at only when the lookup reports a
        // find.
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
        if (parts.found) {
            EXPECT_EQ(std::string(parts.Country()) + std::string(parts.Area()), std::string(b)) << what;
        }
    }
}

void CheckDamage(const Damage& row) {
    Bytes db = MixedFormsDb();
    row.damage(db);
    CIpLocator locator;
    const std::vector<std::uint8_t> exact(db.begin(), db.end());
    const int opened = locator.OpenBuffer(exact.data(), exact.size());
    EXPECT_EQ(opened, row.openError == LocatorError::None ? 1 : 0) << row.name;
    EXPECT_EQ(locator.GetLastError(), row.openError) << row.name;
    ProbeAll(db, row.name);
}

void Check(const Row& row) {
    // Declared first so that it also covers making the file, and it stays alive until the last
    // lookup.
    const Watchdog watchdog(60);
    const Bytes bytes = row.make();
    CIpLocator locator;
    const int opened = locator.OpenBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(opened, row.openError == LocatorError::None ? 1 : 0) << row.name;
    EXPECT_EQ(locator.GetLastError(), row.openError) << row.name << ": " << LocatorErrorText(locator.GetLastError());
    char b[kLocationBufferSize];
    GetLocationText(locator, "1.0.0.1", b);
    EXPECT_EQ(std::string(b), row.answer.value_or(kFallback)) << row.name;
    for (const char* text : {"0.0.0.1", "1.0.0.0", "1.0.0.255", "1.0.1.0", "128.0.0.0", "255.255.255.254"}) {
        GetLocationText(locator, text, b);
        EXPECT_LT(std::strlen(b), kLocationBufferSize) << row.name << ", " << text;
    }
}

Bytes OneRecordAt15(std::string_view record) {
    DbAssembler db;
    // The record lands at 15 because the header takes 8 bytes, the start address 4 and the
    // record's offset 3.
    db.U32(Ip(1, 0, 0, 0)).U24(15).Raw(record);
    // Both header offsets are 8, as the first entry is also the last.
    return db.PatchU32(0, 8).PatchU32(4, 8).bytes();
}

Bytes EdgeDb(std::uint32_t recordAt, std::string_view record, std::string_view atEdge, std::size_t sizeAfterEdge,
             char filler) {
    DbAssembler db;
    db.Pad(std::size_t{kEdge} + sizeAfterEdge - db.Here(), static_cast<std::uint8_t>(filler));
    db.PutAt(0, U32Bytes(8) + U32Bytes(8) + U32Bytes(Ip(1, 0, 0, 0)) + U24Bytes(recordAt));
    // The edge bytes go in last, so they win where the record reaches kEdge.
    db.PutAt(recordAt, record).PutAt(kEdge, atEdge);
    Bytes b = db.bytes();
    // PutAt may have grown the file, and this cuts it back: with sizeAfterEdge 1, only the first
    // byte of atEdge stays and the file is exactly 16 MiB.
    b.resize(std::size_t{kEdge} + sizeAfterEdge);
    return b;
}

} // namespace quarnel::test
