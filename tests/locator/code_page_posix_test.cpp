// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX conversion from code page 936 to UTF-8, which goes by a table taken from
// iconv, against iconv itself: every text of one and two bytes, random texts, and every
// text of the demo database.
#include "code_page.h"
#include "ip_locator.h"
#include "location_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iconv.h>
#include <random>
#include <string>

namespace {

// The conversion as iconv gives it: a byte that begins no character, or a lead byte at the
// end, is U+FFFD, and the conversion goes on at the next byte.
std::string ByIconv(iconv_t cd, const std::string& cp936) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* in = const_cast<char*>(cp936.data());
    std::size_t left = cp936.size();
    while (left > 0) {
        char buffer[256];
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const bool stopped = iconv(cd, &in, &left, &dst, &room) == static_cast<std::size_t>(-1);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (stopped && errno != E2BIG) {
            out += "\xEF\xBF\xBD";
            ++in;
            --left;
        }
    }
    return out;
}

class Cp936Table : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_cd, reinterpret_cast<iconv_t>(-1)) << "iconv converts CP936"; }
    void TearDown() override { iconv_close(m_cd); }
    // Counts a text that converts otherwise than by iconv, naming the first few.
    void Check(const std::string& cp936, const char* what) {
        if (quarnel::Cp936ToUtf8(cp936) != ByIconv(m_cd, cp936) && ++m_mismatches <= 5) {
            std::string hex;
            for (const char c : cp936) {
                hex += std::to_string(static_cast<unsigned char>(c)) + " ";
            }
            ADD_FAILURE() << what << " [" << hex << "] converts otherwise than by iconv";
        }
    }
    iconv_t m_cd = iconv_open("UTF-8", "CP936");
    unsigned m_mismatches = 0;
};

TEST_F(Cp936Table, EveryTextOfOneAndTwoBytesAndRandomTextsConvertAsByIconv) {
    for (unsigned a = 0; a < 0x100; ++a) {
        Check(std::string(1, static_cast<char>(a)), "the byte");
        for (unsigned b = 0; b < 0x100; ++b) {
            Check(std::string{static_cast<char>(a), static_cast<char>(b)}, "the pair");
        }
    }
    // Mostly bytes from 0x80, so that lead bytes run into each other and into the end.
    std::mt19937 random(936);
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 12 + 1, '\0');
        for (char& c : text) {
            c = static_cast<char>(random() % 4 ? 0x80 + random() % 0x80 : random() % 0x80);
        }
        Check(text, "the text");
    }
    EXPECT_EQ(m_mismatches, 0u);
}

TEST_F(Cp936Table, EveryTextOfTheDemoDatabaseConvertsAsByIconv) {
    if (!std::filesystem::exists(QUARNEL_DEMO_DB)) {
        GTEST_SKIP() << "no demo database at " << QUARNEL_DEMO_DB;
    }
    CIpLocator r;
    ASSERT_EQ(r.Open(QUARNEL_DEMO_DB), 1);
    for (std::uint32_t i = 0; i < r.GetRecordCount(); ++i) {
        LocationParts parts;
        GetLocationParts(r, r.GetEntryStart(i), &parts);
        Check(parts.text, "the demo database's text");
    }
    EXPECT_EQ(m_mismatches, 0u);
}

} // namespace
