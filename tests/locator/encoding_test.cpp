// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The UTF-8 text cache: every answer is the conversion's, each text is converted once
// while the cache holds it, and the cache empties itself at its bounds.
#include "db_assembler.h"
#include "encoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarnel::test;
using quarnel::Utf8TextCache;

namespace {

TEST(Utf8TextCache, AnswersAsTheConversionAndStaysBounded) {
    Utf8TextCache cache;
    std::size_t made = 0;
    auto make = [&](std::string_view text) {
        ++made;
        return quarnel::Cp936ToUtf8(text);
    };
    auto text = [](std::size_t i) { return kChina + std::to_string(i); };

    // As many texts as it holds, twice: each converted once.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < Utf8TextCache::kMostEntries; ++i) {
            ASSERT_EQ(cache.Get(text(i), make), "中国" + std::to_string(i)) << i;
        }
    }
    EXPECT_EQ(made, Utf8TextCache::kMostEntries) << "a text held is not converted again";

    // One more empties it: the texts before are converted again, and answered right.
    EXPECT_EQ(cache.Get(text(Utf8TextCache::kMostEntries), make), "中国" + std::to_string(Utf8TextCache::kMostEntries));
    EXPECT_EQ(cache.Get(text(0), make), "中国0");
    EXPECT_EQ(made, Utf8TextCache::kMostEntries + 2);

    // Its bytes are bounded too: two texts that cannot be held together are not.
    Utf8TextCache bytes;
    made = 0;
    const std::string large(Utf8TextCache::kMostBytes / 3, 'a');
    const std::string other(Utf8TextCache::kMostBytes / 3, 'b');
    EXPECT_EQ(bytes.Get(large, make), large);
    EXPECT_EQ(bytes.Get(other, make), other);
    EXPECT_EQ(bytes.Get(large, make), large);
    EXPECT_EQ(made, 3u) << "the second text emptied the cache";
    EXPECT_EQ(bytes.Utf8(kChina + kTelecom), "中国电信");
}

} // namespace
