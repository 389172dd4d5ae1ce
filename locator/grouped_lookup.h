// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The lookup of many addresses at once, texts or numbers. A lookup waits on memory: its
// search, its answer and its text are read one after the other. Looking a group up in
// steps, where each step asks the processor to fetch what the next step will read for
// every address of the group, lets the reads of the group's lookups overlap. Every answer
// is exactly the one GetLocationParts gives for its address alone. It stands on the
// reader's public face: the reader's fast search once built, the reader itself before.
#pragma once

#include "ip_locator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// In: text, or address when text is null. Out, as GetLocationParts gives them: location,
// found and countryLength; and when asked for, location in UTF-8.
struct LocationLookup {
    const char* text = nullptr; // in: the address text, NUL-terminated (any text); or null
    std::string_view location;  // out: the text shown (no NUL)
    // out, when asked for: location converted to UTF-8, as kept with the reader's texts;
    // its data is null where the reader keeps none (the caller converts location itself)
    std::string_view utf8;
    std::uint32_t address = 0;  // in: the address number looked up when text is null
    int found = 0;              // out: 1 when the lookup answered
    unsigned countryLength = 0; // out: location's first bytes that are the country's

    LocationParts parts; // the call's own: room for a text that the fast search does not keep
};

// Groups of this many are where the overlap pays; any count works.
inline constexpr std::size_t kLookupGroupSize = 16;

// Looks up lookups[0 .. count) at once (with utf8, each location's UTF-8 form too); each
// location stays valid while its lookup is not reused and the reader stays open. Safe to
// call from many threads on one reader.
void LookupLocations(const CIpLocator& locator, LocationLookup* lookups, std::size_t count, bool utf8 = false);

// What a lookup of an address number found, for a caller that keeps its own copy of every
// answer (the C library): not found; found, with the extra bytes of the reader's own stored
// text of the answer (FastSearch::ExtraOf: the same for every address with that text and
// for no other, valid while the reader stays open, zero until the caller writes there; the
// text itself is not read here, as the caller keeps its copy in them); or found without
// them (a text the reader does not keep, or a fast search built without extras, or none),
// whose answer GetLocationParts tells.
enum class StoredFound { None, Keyed, Unkeyed };
// The size of those extra bytes (16-byte aligned).
inline constexpr std::size_t kStoredExtraSize = 16;
struct StoredLookup {
    std::uint32_t address = 0;             // in: the address number
    StoredFound found = StoredFound::None; // out
    std::uint8_t* extra = nullptr;         // out: when Keyed
};

// Looks up lookups[0 .. count) at once, as LookupLocations looks up numbers, without
// reading their texts. Safe to call from many threads on one reader.
void LookupStored(const CIpLocator& locator, StoredLookup* lookups, std::size_t count);
// The extra bytes of one address number's lookup when LookupStored finds it Keyed, else
// null (then LookupStored tells what it found): the path of a caller's answers met before,
// with nothing else asked.
std::uint8_t* StoredExtraOf(const CIpLocator& locator, std::uint32_t address);
