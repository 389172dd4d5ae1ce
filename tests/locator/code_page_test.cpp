// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The code page layer: code page 936 to UTF-8 and back, invalid bytes, missing characters.
#include "code_page.h"
#include "db_assembler.h"

#include <gtest/gtest.h>

using namespace quarnel::test;

namespace {

TEST(CodePage, Cp936ToUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {kFallback, "未知数据"},
        {kChina + kTelecom, "中国电信"},
        {"ascii 1.2.3.4", "ascii 1.2.3.4"},
        {"", ""},
        {"\x81", "\xEF\xBF\xBD"}, // a lead byte at the end
        {"A\xFF"
         "B",
         "A\xEF\xBF\xBD"
         "B"}, // a byte that is no character
        {kChina + "\xB1", "中国\xEF\xBF\xBD"},
    };
    for (const auto& [cp936, utf8] : cases) {
        EXPECT_EQ(quarnel::Cp936ToUtf8(cp936), utf8);
    }
}

TEST(CodePage, Utf8ToCp936WithAndWithoutReplacement) {
    std::string out;
    ASSERT_TRUE(quarnel::Utf8ToCp936("北京市 电信", &out));
    EXPECT_EQ(out, kBeijing + " " + kTelecom);

    EXPECT_FALSE(quarnel::Utf8ToCp936("Zo\xC3\xABy \xF0\x9F\x98\x80", &out)) << "an emoji has no code page 936 form";
    std::size_t replaced = 0;
    ASSERT_TRUE(quarnel::Utf8ToCp936("a\xF0\x9F\x98\x80"
                                     "b\xF0\x9F\x98\x80",
                                     &out, true, &replaced));
    EXPECT_EQ(out, "a?b?");
    EXPECT_EQ(replaced, 2u);

    EXPECT_FALSE(quarnel::Utf8ToCp936("bad \xC3", &out)) << "invalid UTF-8 is an error";
}

} // namespace
