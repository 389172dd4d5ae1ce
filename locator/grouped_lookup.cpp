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
            GetLocationText(locator, lookups[i].text, lookups[i].buffer);
            lookups[i].location = std::string_view(lookups[i].buffer, std::strlen(lookups[i].buffer));
        }
        return;
    }
    fast->LookupGroup(locator, lookups, count);
}
