// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The lookup of many address texts at once. A lookup waits on memory: its search, its
// answer and its text are read one after the other. Looking a group up in steps, where
// each step asks the processor to fetch what the next step will read for every address of
// the group, lets the reads of the group's lookups overlap. Every answer is exactly the
// one GetLocationText gives for its text alone.
#pragma once

#include "ip_locator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct LocationLookup {
    const char* text = nullptr; // in: the address text, NUL-terminated (any text)
    std::string_view location;  // out: the text GetLocationText shows for it (no NUL)
    int found = 0;              // out: 1 when the lookup answered, 0 when location is the fallback text
    unsigned countryLength = 0; // out: location's first bytes that are the country's (as LocationParts)

    // The call's own: the address, what the search found, and room for a text.
    std::uint32_t address = 0;
    std::uint32_t entry = 0;
    std::uint64_t answer = 0;
    bool lookUp = false;
    char buffer[kLocationBufferSize];
};

// Groups of this many are where the overlap pays; any count works.
inline constexpr std::size_t kLookupGroupSize = 16;

// Looks up lookups[0 .. count) at once; each location stays valid while its lookup is not
// reused and the reader stays open. Safe to call from many threads on one reader.
void LookupLocations(const CIpLocator& locator, LocationLookup* lookups, std::size_t count);
