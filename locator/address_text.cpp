// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The address text rules.
#include "address_text.h"

#include <cstddef>
#include <cstring>

namespace quarnel {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The common form, four parts of one to three digits joined by dots, read without a
// branch on how many digits each part has (a batch reads millions, and such a branch is
// mispredicted on most of them). Only what the general reading below accepts, with the
// same number; false for anything else, which the general reading then decides.
bool ParseDottedDigits(const char* text, std::size_t length, std::uint32_t* address) {
    // The byte at k, or the text's NUL past its end: every read stays inside the text.
    auto at = [text, length](std::size_t k) { return static_cast<unsigned char>(text[k < length ? k : length]); };
    std::size_t k = 0;
    std::uint32_t value = 0;
    unsigned bad = 0; // one test at the end: no branch per part either
    for (int part = 0; part < 4; ++part) {
        const unsigned d0 = at(k) - unsigned{'0'};
        const unsigned d1 = at(k + 1) - unsigned{'0'};
        const unsigned d2 = at(k + 2) - unsigned{'0'};
        const unsigned two = static_cast<unsigned>(d1 < 10);
        const unsigned three = two & static_cast<unsigned>(d2 < 10);
        const unsigned number = (d0 * 100 + d1 * 10 + d2) * three + (d0 * 10 + d1) * (two - three) + d0 * (1 - two);
        k += 1 + two + three;
        // A fourth digit, a number above 255, or anything but a dot (the end, after the
        // fourth part) after the digits: the general reading decides.
        bad |= static_cast<unsigned>(d0 >= 10) | static_cast<unsigned>(number > 255) |
               static_cast<unsigned>(at(k) != (part < 3 ? unsigned{'.'} : 0u));
        ++k;
        value = (value << 8) | (number & 0xFFu);
    }
    if (bad) {
        return false;
    }
    *address = value;
    return true;
}

} // namespace

// Reads the text as "%d.%d.%d.%d%c" does: before each number white space is skipped and
// a sign and leading zeros are accepted; the dots must follow the numbers directly, and
// nothing may follow the fourth number. The address is formed from the four numbers read,
// so every part is decimal ("010" is 10).
bool ParseAddressText(const char* text, std::uint32_t* address) {
    if (!text || !*text) {
        return false;
    }
    const std::size_t length = strnlen(text, 16);
    if (length < 7 || length > 15) {
        return false;
    }
    if (ParseDottedDigits(text, length, address)) {
        return true;
    }
    const char* p = text;
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') {
                return false;
            }
            ++p;
        }
        while (IsSpace(*p)) {
            ++p;
        }
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
        }
        if (!IsDigit(*p)) {
            return false;
        }
        long number = 0; // at most 15 bytes of text: no overflow
        while (IsDigit(*p)) {
            number = number * 10 + (*p - '0');
            ++p;
        }
        if (negative) {
            number = -number;
        }
        if (number < 0 || number > 255) {
            return false;
        }
        value = (value << 8) | static_cast<std::uint32_t>(number);
    }
    if (*p != '\0') {
        return false;
    }
    *address = value;
    return true;
}

bool AddressToLookUp(const char* text, std::uint32_t* address) {
    std::uint32_t value = 0;
    if (!ParseAddressText(text, &value) || !IsAddressToLookUp(value)) {
        return false;
    }
    *address = value;
    return true;
}

void FormatAddress(std::uint32_t address, char out[16]) {
    char* p = out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned part = (address >> shift) & 0xFFu;
        if (part >= 100) {
            *p++ = static_cast<char>('0' + part / 100);
        }
        if (part >= 10) {
            *p++ = static_cast<char>('0' + part / 10 % 10);
        }
        *p++ = static_cast<char>('0' + part % 10);
        if (shift) {
            *p++ = '.';
        }
    }
    *p = '\0';
}

} // namespace quarnel
