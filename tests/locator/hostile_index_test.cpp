// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Hostile indexes: a file cut anywhere in its index (MixedFormsDb keeps it last), and an
// index beyond what a record offset can reach.
#include "hostile_db.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnel::test;
namespace fs = std::filesystem;

namespace {

TEST(HostileIndex, TruncatedAtEveryLengthNeverReadsOutside) {
    const Bytes db = MixedFormsDb();
    for (std::size_t length = 0; length < db.size(); ++length) {
        Bytes cut(db.begin(), db.begin() + static_cast<std::ptrdiff_t>(length));
        ProbeAll(cut, "truncated to " + std::to_string(length) + " bytes");
        CIpLocator locator;
        if (length < 8) {
            EXPECT_EQ(locator.OpenBuffer(cut.data(), cut.size()), 0) << length;
        }
    }
}

TEST(HostileIndex, AnIndexBeyondSixteenMebibytesIsRead) {
    // The header offsets are 32-bit: the index may lie past what records can reach.
    DbAssembler db(EdgeDb(15, kEnd + "\x02" + U24Bytes(kEdge) + std::string("\0", 1), std::string("A\0", 2), 64));
    const std::uint32_t index = db.Here();
    db.U32(Ip(1, 0, 0, 0)).U24(15);
    db.PatchU32(0, index).PatchU32(4, index);
    TempDir dir;
    const fs::path path = dir.Write("qqwry.dat", db.bytes());
    CIpLocator locator;
    ASSERT_EQ(locator.Open(path.string().c_str()), 1) << LocatorErrorText(locator.GetLastError());
    char out[kLocationBufferSize];
    GetLocationText(locator, "1.0.0.1", out);
    EXPECT_STREQ(out, "A") << "a mapped file over 16 MiB, its index at the end";
}

} // namespace
