// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Hostile headers: the first and last index offsets at the edges of their arithmetic
// (wrapping in 32 bits, counts that overflow, offsets past the end or inside the header
// itself) end as a clear open error or as answers that are exactly what the bytes say.
#include "hostile_db.h"

#include "db_format.h"

#include <gtest/gtest.h>

using namespace quarnel::test;

namespace {

TEST(HostileHeader, HeadersAndCountsAtTheEdgesOfTheirArithmetic) {
    const Bytes valid = OneRecordAt15(kEnd + std::string("ok\0", 3) + '\0');
    auto withHeader = [valid](std::uint32_t first, std::uint32_t last) {
        return [=] { return DbAssembler(valid).PatchU32(0, first).PatchU32(4, last).bytes(); };
    };
    const auto size = static_cast<std::uint32_t>(valid.size());
    const auto outside = LocatorError::IndexOutside;
    const Row rows[] = {
        {"the valid file", withHeader(8, 8), LocatorError::None, "ok"},
        {"the first entry starts at the end of the file", withHeader(size, size), outside, {}},
        {"the only entry sticks out of the file by one byte", withHeader(size - 6, size - 6), outside, {}},
        {"first + 7 wraps in 32 bits", withHeader(0xFFFFFFF9u, 0xFFFFFFFFu), outside, {}},
        {"both offsets at 2^32 - 1", withHeader(0xFFFFFFFFu, 0xFFFFFFFFu), outside, {}},
        {"count * 7 wraps to 3 in 32 bits (first 0, last 2^32 - 1)", withHeader(0, 0xFFFFFFFFu), outside, {}},
        {"last one below first", withHeader(9, 8), LocatorError::IndexWrapped, {}},
        {"last - first not a multiple of 7: no partial entry is read", withHeader(8, 14), LocatorError::None, "ok"},
        // The entry overlaps the header: start 0.0.0.4 from bytes 4..7, record 0 (none)
        // from bytes 8..10.
        {"the index inside the header, at offset 4", withHeader(4, 4), LocatorError::None, {}},
        {"the index at offset 1, over both header fields", withHeader(1, 1), LocatorError::None, {}},
    };
    for (const auto& row : rows) {
        Check(row);
    }
}

// The header fields of MixedFormsDb broken one way or another.
TEST(HostileHeader, BrokenHeadersFailOrAnswerSafely) {
    const std::uint32_t first = quarnel::format::ReadU32(MixedFormsDb().data());
    const Damage rows[] = {
        {"last index below first wraps the count", [&](Bytes& b) { Put(b, 4, U32Bytes(first - 7)); },
         LocatorError::IndexWrapped},
        {"header points past the end",
         [&](Bytes& b) {
             Put(b, 0, U32Bytes(0xFFFFFFF0u));
             Put(b, 4, U32Bytes(0xFFFFFFF0u));
         },
         LocatorError::IndexOutside},
        {"last index entry runs past the end",
         [&](Bytes& b) { Put(b, 4, U32Bytes(static_cast<std::uint32_t>(b.size()))); }, LocatorError::IndexOutside},
        {"an index of 600 million entries", [&](Bytes& b) { Put(b, 4, U32Bytes(0xFFFFFFFFu)); },
         LocatorError::IndexOutside},
        {"header points into itself",
         [&](Bytes& b) {
             Put(b, 0, U32Bytes(0));
             Put(b, 4, U32Bytes(0));
         },
         LocatorError::None},
    };
    for (const auto& row : rows) {
        CheckDamage(row);
    }
}

} // namespace
