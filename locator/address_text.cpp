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
