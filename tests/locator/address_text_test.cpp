// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The address text rules: the check, the conversion (decimal parts), and what a text
// ends as when looked up.
#include "lookups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using namespace quarnel::test;

namespace {

TEST(AddressText, CheckAndConversionTable) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t address; // when valid
    };
    const Case cases[] = {
        {"1.1.1.1", true, Ip(1, 1, 1, 1)},                 // 7 bytes, the shortest
        {"111.111.111.111", true, Ip(111, 111, 111, 111)}, // 15 bytes, the longest
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"010.0.0.1", true, Ip(10, 0, 0, 1)}, // decimal, never octal
        {"08.0.0.1", true, Ip(8, 0, 0, 1)},
        {"001.002.003.004", true, Ip(1, 2, 3, 4)},
        {"0001.2.3.0255", true, Ip(1, 2, 3, 255)}, // more than three digits, with leading zeros
        {"1.2.3.2555", false, 0},
        {" 1.2.3.4", true, Ip(1, 2, 3, 4)}, // space before the first number
        {"1. 2.3.4", true, Ip(1, 2, 3, 4)}, // space after a dot
        {"\t1.2.3.4", true, Ip(1, 2, 3, 4)},
        {"+1.2.3.4", true, Ip(1, 2, 3, 4)}, // a sign is read as %d reads it
        {"-0.2.3.4", true, Ip(0, 2, 3, 4)},
        {"1.1.1.", false, 0},
        {"1.2.3", false, 0},     // shorter than 7 bytes
        {"10.20.30", false, 0},  // three numbers
        {"1.2.3.4.5", false, 0}, // a fifth conversion
        {"1.2.3.4 ", false, 0},  // trailing space
        {"1.2.3.4.", false, 0},
        {"1 .2.3.4", false, 0}, // space before a dot
        {"1.2.3.256", false, 0},
        {"-1.2.3.4", false, 0},
        {"1111.1.1.1", false, 0},
        {"1.2.3.4x", false, 0},
        {"1..2.3.4", false, 0},
        {"a.b.c.d", false, 0},
        {"1.2.3.-", false, 0},
        {"1234567.1.1.1111", false, 0}, // 16 bytes
        {"", false, 0},
        {"1.2.3.4\n", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CIpLocator::IsValidAddressText(c.text), c.valid ? 1 : 0) << "text '" << c.text << "'";
        std::uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(quarnel::ParseAddressText(c.text, &address), c.valid) << "text '" << c.text << "'";
        if (c.valid) {
            EXPECT_EQ(address, c.address) << "text '" << c.text << "'";
        }
    }
    EXPECT_EQ(CIpLocator::IsValidAddressText(nullptr), 0);
}

TEST(AddressText, ReadsAsTheFormattedScanDoes) {
    // Random texts of digits, dots, signs and spaces (parts of at most nine digits, which
    // the scan reads without overflow) against sscanf with "%d.%d.%d.%d%c" itself.
    std::mt19937 rng(24);
    const char alphabet[] = "0123456789012345678901234567890123456789....... +-";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const std::size_t length = 5 + rng() % 12;
        while (text.size() < length) {
            text.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        }
        int run = 0;
        bool tooLong = false;
        for (const char c : text) {
            run = c >= '0' && c <= '9' ? run + 1 : 0;
            tooLong = tooLong || run > 9;
        }
        if (tooLong) {
            continue;
        }
        int part[4];
        char after = 0;
        const bool scanned =
            std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &part[0], &part[1], &part[2], &part[3], &after) == 4;
        bool expected = scanned && text.size() >= 7 && text.size() <= 15;
        std::uint32_t value = 0;
        for (const int p : part) {
            expected = expected && p >= 0 && p <= 255;
            value = (value << 8) | static_cast<std::uint32_t>(p & 0xFF);
        }
        std::uint32_t address = 0;
        ASSERT_EQ(quarnel::ParseAddressText(text.c_str(), &address), expected) << "text '" << text << "'";
        if (expected) {
            ASSERT_EQ(address, value) << "text '" << text << "'";
        }
    }
}

TEST(AddressText, LookupOfTextsEndsAsLocationOrFallback) {
    const Bytes db = InlineDb({
        {0, Ip(0, 255, 255, 255), "zero", ""},
        {Ip(8, 0, 0, 0), Ip(8, 0, 0, 255), "eight", ""},
        {Ip(10, 0, 0, 0), Ip(10, 0, 0, 255), "ten", ""},
        {Ip(255, 0, 0, 0), 0xFFFFFFFFu, "top", ""},
    });
    struct Case {
        const char* text;
        std::string shown;
    };
    const Case cases[] = {
        {"010.0.0.1", "ten"}, // 10.0.0.1, not the octal 8.0.0.1
        {"08.0.0.1", "eight"},         {" 10.0.0.7", "ten"},
        {"0.0.0.0", kFallback}, // passes the check, never looked up
        {"0.0.0.1", "zero"},           {"255.255.255.255", kFallback},
        {"255.255.255.254", "top"},    {"10.0.0.1 ", kFallback},
        {"not an address", kFallback}, {"9.9.9.9", kFallback}, // in no range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowIn(db, c.text), c.shown) << "text '" << c.text << "'";
    }
}

TEST(AddressText, FormatGivesTheCanonicalText) {
    char out[16];
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "0.0.0.0"},
                                                           {Ip(1, 2, 3, 4), "1.2.3.4"},
                                                           {Ip(10, 0, 100, 9), "10.0.100.9"},
                                                           {0xFFFFFFFFu, "255.255.255.255"}};
    for (const auto& [address, text] : cases) {
        quarnel::FormatAddress(address, out);
        EXPECT_STREQ(out, text);
    }
}

} // namespace
