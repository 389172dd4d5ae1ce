// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: address texts. The check and the conversion are compared with a reading
// of the rules through the C library itself: 7 to 15 bytes, then "%d.%d.%d.%d%c" must
// convert exactly four numbers, each 0 to 255, and the address is formed from them.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "ip_locator.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace quarnel::fuzz {
namespace {

// The rules read the plain way. No part of a text of at most 15 bytes can overflow an int.
QUARNEL_FUZZ_NO_COVERAGE bool ReferenceParse(const char* text, std::uint32_t* address) {
    const std::size_t length = std::strlen(text);
    if (length < 7 || length > 15) {
        return false;
    }
    int part[4] = {};
    char extra = 0;
    if (std::sscanf(text, "%d.%d.%d.%d%c", &part[0], &part[1], &part[2], &part[3], &extra) != 4) {
        return false;
    }
    std::uint32_t value = 0;
    for (int p : part) {
        if (p < 0 || p > 255) {
            return false;
        }
        value = (value << 8) | static_cast<std::uint32_t>(p);
    }
    *address = value;
    return true;
}

} // namespace

int FuzzAddressText(const std::uint8_t* data, std::size_t size) {
    if (size > 64) {
        return 0; // every text longer than 15 bytes fails the same way
    }
    const std::string text(reinterpret_cast<const char*>(data), size); // ends at its first NUL as a C text

    std::uint32_t expected = 0;
    const bool valid = ReferenceParse(text.c_str(), &expected);
    QUARNEL_FUZZ_CHECK(CIpLocator::IsValidAddressText(text.c_str()) == (valid ? 1 : 0),
                       "the check disagrees with the plain reading of the rules");
    std::uint32_t address = 0xA5A5A5A5u;
    QUARNEL_FUZZ_CHECK(quarnel::ParseAddressText(text.c_str(), &address) == valid,
                       "ParseAddressText disagrees with the check");
    if (valid) {
        QUARNEL_FUZZ_CHECK(address == expected, "the address is not formed from the four decimal numbers");
        char canonical[16];
        quarnel::FormatAddress(address, canonical);
        std::uint32_t again = 0;
        QUARNEL_FUZZ_CHECK(quarnel::ParseAddressText(canonical, &again) && again == address,
                           "the canonical text does not read back as the same address");
    }

    // With no database every text ends as the fallback text, whole.
    const CIpLocator closed;
    char b[kLocationBufferSize];
    std::memset(b, 0x7F, sizeof b);
    GetLocationText(closed, text.c_str(), b);
    QUARNEL_FUZZ_CHECK(std::strcmp(b, kFallbackText) == 0, "a reader without a database gave something else");
    return 0;
}

} // namespace quarnel::fuzz
