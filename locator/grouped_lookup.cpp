// The grouped lookup: the staged prefetches over a group, then the lookups themselves.
#include "grouped_lookup.h"

#include "db_format.h"
#include "fast_search.h"

#include <cstring>

using namespace quarnel;

void LookupLocations(const CIpLocator& locator, LocationLookup* lookups, std::size_t count) {
    const format::View view(locator.m_pView, locator.m_cbView);
    for (std::size_t i = 0; i < count; ++i) {
        LocationLookup& l = lookups[i];
        l.record = 0;
        // The rules of LookupText: only these texts are looked up at all.
        l.lookUp = l.text && *l.text && AddressToLookUp(l.text, &l.address);
    }
    // The hints need the fast search; looking up without one counts toward building it.
    if (const detail::FastSearch* fast = locator.m_pFastSearch.load(std::memory_order_acquire)) {
        for (unsigned step = 0; step <= detail::FastSearch::kSearchSteps; ++step) {
            for (std::size_t i = 0; i < count; ++i) {
                if (lookups[i].lookUp) {
                    fast->PrefetchSearch(view, locator.m_dwFirstIndex, lookups[i].address, step);
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (lookups[i].lookUp && locator.m_nRecords && lookups[i].address >= locator.GetEntryStart(0)) {
                detail::PrefetchRecord(view, locator.GetEntryRecord(fast->Search(lookups[i].address)));
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (lookups[i].lookUp) {
            lookups[i].record = locator.FindRecord(lookups[i].address);
            detail::PrefetchLocation(view, lookups[i].record);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        detail::PrefetchStrings(view, lookups[i].record);
    }
    for (std::size_t i = 0; i < count; ++i) {
        LocationLookup& l = lookups[i];
        // LookupText's answer is FindRecord's record decoded, or 0 when there is none.
        FinishLocationText(l.record != 0 && locator.DecodeRecord(l.record, l.buffer, kLocationBufferSize), l.buffer);
        l.location = std::string_view(l.buffer, std::strlen(l.buffer));
    }
}
