// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The grouped lookup: the staged prefetches over a group, then the answers themselves.
#include "grouped_lookup.h"

#include "fast_search.h"

#include <cstring>

using quarnel::detail::FastSearch;

void LookupLocations(const CIpLocator& locator, LocationLookup* lookups, std::size_t count) {
    const FastSearch* fast = locator.m_pFastSearch.load(std::memory_order_acquire);
    if (!fast) {
        // Until the reader has its fast search, every lookup counts toward building it.
        for (std::size_t i = 0; i < count; ++i) {
            LocationParts parts;
            GetLocationParts(locator, lookups[i].text, &parts);
            std::memcpy(lookups[i].buffer, parts.text, sizeof parts.text);
            lookups[i].location = std::string_view(lookups[i].buffer, std::strlen(lookups[i].buffer));
            lookups[i].found = parts.found;
            lookups[i].countryLength = parts.countryLength;
        }
        return;
    }
    fast->LookupGroup(locator, lookups, count);
}
