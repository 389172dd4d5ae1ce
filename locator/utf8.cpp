// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// UTF-8 sequences (see utf8.h).
#include "utf8.h"

namespace quarnel {

// Checks UTF-8 one sequence at a time: the lead byte fixes the length and the range of the second
// byte, and later bytes need only lie in 80 to BF. IsValidUtf8 steps through a text by the lengths
// this returns.
int Utf8SequenceLength(std::string_view s, std::size_t* invalid) {
    *invalid = 1;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    int length = 0;
    unsigned char low = 0x80; // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        // Tested before the byte is read: E2 82 at the end of s passes its second byte, then
        // returns -1 with *invalid at 2.
        if (static_cast<std::size_t>(i) >= s.size()) {
            *invalid = static_cast<std::size_t>(i);
            return -1;
        }
        const unsigned char c = b(static_cast<std::size_t>(i));
        // The byte that does not fit is left out of *invalid, so it can start the next sequence:
        // E0 80 fails the low bound A0 and gives 1.
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) {
            *invalid = static_cast<std::size_t>(i);
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(std::string_view s) {
    while (!s.empty()) {
        std::size_t invalid = 0;
        const int length = Utf8SequenceLength(s, &invalid);
        // A sequence cut off at the end (-1) fails like a malformed one (0); past this test length
        // is at least 1, so the loop ends.
        if (length <= 0) {
            return false;
        }
        s.remove_prefix(static_cast<std::size_t>(length));
    }
    return true;
}

} // namespace quarnel
