// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The address text rules: the dotted-quad check and conversion that every lookup of a
// text makes, the canonical text of an address number, and the two addresses that a text
// never gets looked up at. The builder and the command line share them with the reader.
#pragma once

#include <cstdint>

namespace quarnel {

// Parses a dotted-quad text as the check reads it ("%d.%d.%d.%d%c" with exactly four
// conversions, 7 to 15 bytes, each part 0 to 255, every part decimal); false when the
// text fails the check.
bool ParseAddressText(const char* text, std::uint32_t* address);

// Whether an address is looked up at all: never 0.0.0.0 nor 255.255.255.255 (the all-zero
// address is no address, the all-ones value is the conversion's "no address"), whether it
// comes as a text or as a number.
inline bool IsAddressToLookUp(std::uint32_t address) {
    return address != 0 && address != 0xFFFFFFFFu;
}

// The address number a text is looked up at: false for a text that fails the check, and
// for the two addresses that are never looked up.
bool AddressToLookUp(const char* text, std::uint32_t* address);

// The canonical dotted-decimal text of an address number (no leading zeros); buffer of 16.
void FormatAddress(std::uint32_t address, char out[16]);

} // namespace quarnel
