// The grouped lookup: the staged prefetches over a group, then the answers themselves.
#include "grouped_lookup.h"

#include "fast_search.h"

#include <cstring>

using quarnel::detail::FastSearch;
using quarnel::detail::LocationTexts;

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
    for (std::size_t i = 0; i < count; ++i) {
        LocationLookup& l = lookups[i];
        // The rules of LookupText (only these texts are looked up at all), and the search's:
        // an address below the first start lies in no range.
        l.lookUp = l.text && *l.text && quarnel::AddressToLookUp(l.text, &l.address) &&
                   l.address >= fast->FirstStart();
        if (l.lookUp) {
            fast->PrefetchSlots(l.address);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (lookups[i].lookUp) {
            fast->PrefetchKeys(lookups[i].address);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (lookups[i].lookUp) {
            lookups[i].entry = fast->Search(lookups[i].address);
            fast->PrefetchAnswer(lookups[i].entry);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (lookups[i].lookUp) {
            lookups[i].answer = fast->AnswerOf(lookups[i].entry);
            fast->PrefetchText(lookups[i].answer);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        LocationLookup& l = lookups[i];
        const std::uint32_t ref = FastSearch::TextOf(l.answer);
        const bool inRange = l.lookUp && FastSearch::EndOf(l.answer) >= l.address;
        if (inRange && ref > FastSearch::kFromFile) {
            // The text as GetLocationText shows it: cut at the filler marker.
            const std::uint8_t* text = fast->Texts().Bytes(ref);
            l.location = std::string_view(reinterpret_cast<const char*>(text), LocationTexts::ShownLength(text));
        } else if (inRange && ref == FastSearch::kFromFile) {
            FinishLocationText(locator.LookupAddress(l.address, l.buffer, kLocationBufferSize), l.buffer);
            l.location = std::string_view(l.buffer, std::strlen(l.buffer));
        } else {
            // The fallback text holds no ASCII byte, so the marker never cuts it.
            l.location = std::string_view(kFallbackText, sizeof kFallbackText - 1);
        }
    }
}
