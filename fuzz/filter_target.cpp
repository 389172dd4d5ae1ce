// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: filter input. The bytes are run through the filter's address scanner in
// pieces whose sizes the input chooses, and the output is compared with a plain scan of
// the whole text by the address rules: four parts of 1 to 3 digits, each 0 to 255, joined
// by dots; no digit or dot right before; neither a digit nor a dot and a digit right
// after. Every address gets a note right after it; every other byte passes unchanged.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "address_scanner.h"

#include <string>
#include <string_view>

namespace quarnel::fuzz {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Note(std::string_view address) {
    return "<" + std::string(address) + ">";
}

// The end of the address that starts at i, or 0 when none starts there.
QUARNEL_FUZZ_NO_COVERAGE std::size_t AddressEnd(std::string_view t, std::size_t i) {
    if (!IsDigit(t[i]) || (i > 0 && (IsDigit(t[i - 1]) || t[i - 1] == '.'))) {
        return 0;
    }
    std::size_t j = i;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (j >= t.size() || t[j] != '.') {
                return 0;
            }
            ++j;
        }
        std::size_t k = j;
        int value = 0;
        while (k < t.size() && IsDigit(t[k])) {
            value = value * 10 + (t[k] - '0');
            if (k - j >= 3) {
                return 0; // a fourth digit
            }
            ++k;
        }
        if (k == j || value > 255) {
            return 0;
        }
        j = k;
    }
    if (j + 1 < t.size() && t[j] == '.' && IsDigit(t[j + 1])) {
        return 0;
    }
    return j;
}

QUARNEL_FUZZ_NO_COVERAGE std::string Expected(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t end = AddressEnd(t, i);
        if (end) {
            out.append(t.substr(i, end - i));
            out += Note(t.substr(i, end - i));
            i = end;
        } else {
            out.push_back(t[i++]);
        }
    }
    return out;
}

} // namespace

int FuzzFilterInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    AddressScanner scanner([](std::string_view address, std::string* note) { *note += Note(address); });
    std::string out;
    // Piece sizes from 1 to 16, in a sequence the first byte chooses.
    unsigned state = data[0];
    for (std::size_t at = 0; at < text.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = 1 + ((state >> 16) & 15u);
        scanner.Feed(text.substr(at, piece), &out);
        at += piece < text.size() - at ? piece : text.size() - at;
    }
    scanner.Finish(&out);
    QUARNEL_FUZZ_CHECK(out == Expected(text), "the filter's output is not what the address rules give");
    return 0;
}

} // namespace quarnel::fuzz
