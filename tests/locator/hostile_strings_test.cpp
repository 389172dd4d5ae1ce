// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Hostile strings: texts without a NUL before the end of the file fail, and a part that
// would start past the end fails too; nothing is read beyond the file.
#include "hostile_db.h"
#include "lookups.h"

#include <gtest/gtest.h>

using namespace quarnel::test;

namespace {

TEST(HostileStrings, StringRunningToTheEndOfTheFileFails) {
    // Header, one index entry right after it, and a record whose country text has no
    // NUL: the file ends inside it.
    const std::string raw("\x08\0\0\0\x08\0\0\0" // first and last index offset 8
                          "\0\0\0\x01\x0F\0\0"   // 1.0.0.0 -> record at 15
                          "\xFF\0\0\x01"         // end 1.0.0.255
                          "abc",
                          22);
    const Bytes db(raw.begin(), raw.end());
    EXPECT_EQ(LookupIn(db, Ip(1, 0, 0, 1)), std::nullopt) << "a text that runs to the end of the file fails";
    EXPECT_EQ(ShowIn(db, "1.0.0.1"), kFallback);
    Bytes terminated = db;
    terminated.push_back(0);
    terminated.push_back(0);
    EXPECT_EQ(LookupIn(terminated, Ip(1, 0, 0, 1)), std::string("abc")) << "the same record with its NUL reads";
    terminated.pop_back();
    EXPECT_EQ(LookupIn(terminated, Ip(1, 0, 0, 1)), std::nullopt) << "an area part that would start past the end fails";
}

TEST(HostileStrings, StringsWithoutANulFailOrAnswerSafely) {
    // Every NUL of MixedFormsDb made a letter, those of the header too.
    CheckDamage({"strings without a NUL up to the end of the file",
                 [&](Bytes& b) {
                     for (auto& byte : b) {
                         if (byte == 0) {
                             byte = 'x';
                         }
                     }
                 },
                 LocatorError::IndexOutside});
}

} // namespace
