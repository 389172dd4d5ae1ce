// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A tool of the build: writes the table by which code_page_posix.cpp turns code page 936
// into UTF-8, asking the system's iconv for every character, so that the conversion gives
// iconv's bytes without loading its code page module in every process that converts.
//
//     make_cp936_table OUTPUT
//
// The table holds, for each byte from 0x80, the character it is alone (0 for none), and
// for each pair of a lead byte 0x81-0xFE and a trail byte 0x40-0xFE the character the pair
// is (0 for none). It fails when iconv answers outside that shape: a byte below 0x80 that
// is not ASCII, a character outside the Basic Multilingual Plane, a pair outside the
// ranges, or a byte from 0x80 or a pair that is an ASCII character (the conversion writes
// the table's characters as two or three bytes of UTF-8).
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <string>

namespace {

constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE, kTrailFirst = 0x40, kTrailLast = 0xFE;

iconv_t g_cd;

// The one character that iconv makes of all of bytes: -1 when they are not one character
// (they begin with none, or are more than one), -2 for one beyond U+FFFF.
long OneCharacter(const std::string& bytes) {
    iconv(g_cd, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dst = out;
    std::size_t dstLeft = sizeof out;
    if (iconv(g_cd, &in, &inLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        return -1;
    }
    const std::size_t n = static_cast<std::size_t>(dst - out);
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(out[i]); };
    if (n == 1 && b(0) < 0x80) {
        return b(0);
    }
    if (n == 2 && (b(0) & 0xE0) == 0xC0) {
        return static_cast<long>(((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu));
    }
    if (n == 3 && (b(0) & 0xF0) == 0xE0) {
        return static_cast<long>(((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu));
    }
    return n == 4 && (b(0) & 0xF8) == 0xF0 ? -2 : -1; // one character outside the plane, or more than one
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "make_cp936_table: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return Fail("usage: make_cp936_table OUTPUT");
    }
    g_cd = iconv_open("UTF-8", "CP936");
    if (g_cd == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr): iconv's failure
        return Fail("iconv cannot convert CP936 to UTF-8");
    }
    std::string text = "// Written by make_cp936_table from the system's iconv: do not edit.\n";
    text += "constexpr char16_t kCp936Single[128] = {";
    for (unsigned b = 0; b < 0x100; ++b) {
        const long c = OneCharacter(std::string(1, static_cast<char>(b)));
        if (b < 0x80) {
            if (c != static_cast<long>(b)) {
                return Fail("byte " + std::to_string(b) + " is not ASCII");
            }
            continue;
        }
        if (c < -1 || (c >= 0 && c < 0x80)) {
            return Fail("byte " + std::to_string(b) + " is a character beyond U+FFFF or in ASCII");
        }
        text += std::to_string(c < 0 ? 0 : c) + (b % 16 == 15 ? ",\n" : ",");
    }
    text += "};\n";
    text += "constexpr char16_t kCp936Pairs[" + std::to_string(kLeadLast - kLeadFirst + 1) + "][" +
            std::to_string(kTrailLast - kTrailFirst + 1) + "] = {\n";
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        const bool leadInRange = lead >= kLeadFirst && lead <= kLeadLast;
        if (leadInRange) {
            text += "{";
        }
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const long c = OneCharacter(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            const bool inRange = leadInRange && trail >= kTrailFirst && trail <= kTrailLast;
            if (c < -1 || (c >= 0 && (!inRange || c < 0x80))) {
                return Fail("the pair " + std::to_string(lead) + " " + std::to_string(trail) +
                            " is a character outside the table's shape");
            }
            if (inRange) {
                text += std::to_string(c < 0 ? 0 : c) + ",";
            }
        }
        if (leadInRange) {
            text += "},\n";
        }
    }
    text += "};\n";
    iconv_close(g_cd);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        return Fail(std::string("cannot write ") + argv[1]);
    }
    return 0;
}
