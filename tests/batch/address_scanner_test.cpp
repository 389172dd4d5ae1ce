// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The filter's address scanner on a table of tricky texts, whole and cut into chunks at
// every place, so that an address split across two reads is found just the same.
#include "address_scanner.h"

#include <gtest/gtest.h>

#include <string>

using quarnel::AddressScanner;

namespace {

// Marks every address found with its own text, so the table shows what was taken.
AddressScanner MarkingScanner() {
    return AddressScanner(
        [](std::string_view address, std::string* note) { note->append(" [").append(address).append("]"); });
}

std::string ScanInPieces(const std::string& text, std::size_t firstCut, std::size_t piece) {
    AddressScanner scanner = MarkingScanner();
    std::string out;
    scanner.Feed(std::string_view(text).substr(0, firstCut), &out);
    for (std::size_t at = firstCut; at < text.size(); at += piece) {
        scanner.Feed(std::string_view(text).substr(at, piece), &out);
    }
    scanner.Finish(&out);
    return out;
}

TEST(AddressScanner, TrickyTexts) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.4 [1.2.3.4]"},
        {"from 10.0.0.1 to 192.168.255.254\n", "from 10.0.0.1 [10.0.0.1] to 192.168.255.254 [192.168.255.254]\n"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"999.1.1.1", "999.1.1.1"},
        {"211.2.3.4", "211.2.3.4 [211.2.3.4]"},
        {"1.2.3.4:80", "1.2.3.4 [1.2.3.4]:80"},
        {"(1.2.3.4)", "(1.2.3.4 [1.2.3.4])"},
        {"It came from 1.2.3.4.", "It came from 1.2.3.4 [1.2.3.4]."},
        {"It came from 1.2.3.4. Then", "It came from 1.2.3.4 [1.2.3.4]. Then"},
        {"1.2.3.4..", "1.2.3.4 [1.2.3.4].."},
        {"1.2.3.256 256.1.2.3 1.2.3.4567 1234.1.2.3", "1.2.3.256 256.1.2.3 1.2.3.4567 1234.1.2.3"},
        {"1.2.3 1.2.3. 1..2.3.4 .1.2.3.4 1.2.3.4.", "1.2.3 1.2.3. 1..2.3.4 .1.2.3.4 1.2.3.4 [1.2.3.4]."},
        {"v1.2.3.4b x-1.2.3.4-y", "v1.2.3.4 [1.2.3.4]b x-1.2.3.4 [1.2.3.4]-y"},
        {"1.2.3.4,5.6.7.8 1.2.3.4-5.6.7.8", "1.2.3.4 [1.2.3.4],5.6.7.8 [5.6.7.8] 1.2.3.4 [1.2.3.4]-5.6.7.8 [5.6.7.8]"},
        {"10.0.0.1.2.3.4.5 and 1.2.3.4.5.6.7.8", "10.0.0.1.2.3.4.5 and 1.2.3.4.5.6.7.8"},
        {"0.0.0.0 255.255.255.255 01.002.3.004",
         "0.0.0.0 [0.0.0.0] 255.255.255.255 [255.255.255.255] 01.002.3.004 [01.002.3.004]"},
        {"1.2.3.04a 1.2.3.0004", "1.2.3.04 [1.2.3.04]a 1.2.3.0004"},
        {"\xFF"
         "1.2.3.4\xFE\0\x81"
         "5.6.7.8"s,
         "\xFF"
         "1.2.3.4 [1.2.3.4]\xFE\0\x81"
         "5.6.7.8 [5.6.7.8]"s},
        {"1.2.3.4\r\n5.6.7.8\n", "1.2.3.4 [1.2.3.4]\r\n5.6.7.8 [5.6.7.8]\n"},
        {"no address at all, 1.5 or 3.14.15 or 1.2.3.", "no address at all, 1.5 or 3.14.15 or 1.2.3."},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanInPieces(c.text, c.text.size(), 1), c.expected) << "whole: " << c.text;
        EXPECT_EQ(ScanInPieces(c.text, 0, 1), c.expected) << "byte by byte: " << c.text;
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            EXPECT_EQ(ScanInPieces(c.text, cut, c.text.size()), c.expected) << "cut at " << cut << ": " << c.text;
        }
    }
}

TEST(AddressScanner, LongTextsPassWhole) {
    // A long run of digits and dots, and a long line, pass byte for byte.
    std::string digits;
    for (int i = 0; i < 100000; ++i) {
        digits += "1.";
    }
    EXPECT_EQ(ScanInPieces(digits, 4095, 4096), digits);
    std::string line(1 << 20, 'a');
    line += " 1.2.3.4";
    EXPECT_EQ(ScanInPieces(line, 65536, 65536), line + " [1.2.3.4]");
}

} // namespace
