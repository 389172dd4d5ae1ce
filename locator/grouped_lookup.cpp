// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The grouped lookup: the addresses of a group by the address rules, the fast search's
// steps over them, and the texts shown by the text rules.
#include "grouped_lookup.h"

#include "code_page.h"
#include "fast_search.h"

#include <algorithm>
#include <cstring>
#include <string>

using quarnel::detail::FastSearch;

namespace {

// The address a lookup is made at, by the rules of its text or of its number; false when
// it is not looked up at all.
bool AddressOf(const LocationLookup& lookup, std::uint32_t* address) {
    if (lookup.text) {
        return quarnel::AddressToLookUp(lookup.text, address);
    }
    *address = lookup.address;
    return quarnel::IsAddressToLookUp(*address);
}

// The answer that the lookup's own parts hold (its UTF-8 form is the caller's to make).
void AnswerFromParts(LocationLookup& lookup) {
    lookup.location = std::string_view(lookup.parts.text, std::strlen(lookup.parts.text));
    lookup.found = lookup.parts.found;
    lookup.countryLength = lookup.parts.countryLength;
    lookup.utf8 = {};
}

// The fallback text in UTF-8, made once.
std::string_view FallbackUtf8() {
    static const std::string text = quarnel::Cp936ToUtf8(kFallbackText);
    return text;
}

// The lookup looked up alone, by the reader.
void LookUpAlone(const CIpLocator& locator, LocationLookup& lookup) {
    if (lookup.text) {
        GetLocationParts(locator, lookup.text, &lookup.parts);
    } else {
        GetLocationParts(locator, lookup.address, &lookup.parts);
    }
    AnswerFromParts(lookup);
}

} // namespace

void LookupLocations(const CIpLocator& locator, LocationLookup* lookups, std::size_t count, bool utf8) {
    const FastSearch* fast = locator.GetFastSearch();
    if (!fast) {
        // Until the reader has its fast search, every lookup counts toward building it.
        for (std::size_t i = 0; i < count; ++i) {
            LookUpAlone(locator, lookups[i]);
        }
        return;
    }
    if (utf8) {
        fast->MakeUtf8FormsAhead();
    }
    FastSearch::GroupLookup group[kLookupGroupSize];
    for (std::size_t first = 0; first < count; first += kLookupGroupSize) {
        const std::size_t size = std::min(kLookupGroupSize, count - first);
        for (std::size_t i = 0; i < size; ++i) {
            group[i].lookUp = AddressOf(lookups[first + i], &group[i].address);
        }
        fast->AnswerGroup(group, size);
        for (std::size_t i = 0; i < size; ++i) {
            LocationLookup& lookup = lookups[first + i];
            const std::uint8_t* text = nullptr;
            const FastSearch::Found found = fast->FoundOf(group[i], &text);
            if (found == FastSearch::Found::FromFile) {
                // Its text is not kept: the reader decodes it from the file.
                GetLocationParts(locator, group[i].address, &lookup.parts);
                AnswerFromParts(lookup);
                continue;
            }
            const bool stored = found == FastSearch::Found::Stored;
            const ShownText shown = stored ? Show(1, reinterpret_cast<const char*>(text),
                                                  quarnel::detail::LocationTexts::CountryLength(text),
                                                  quarnel::detail::LocationTexts::ShownLength(text))
                                           : Show(0, nullptr, 0, 0);
            lookup.location = shown.text;
            lookup.found = stored ? 1 : 0;
            lookup.countryLength = shown.countryLength;
            lookup.utf8 = !utf8 ? std::string_view() : stored ? fast->Utf8Of(text) : FallbackUtf8();
        }
    }
}

namespace {

static_assert(kStoredExtraSize == quarnel::detail::LocationTexts::kExtraSize);

// What a lookup of the fast search found, as LookupStored tells it.
void TellStored(const FastSearch& fast, const FastSearch::GroupLookup& answered, StoredLookup* lookup) {
    const std::uint8_t* text = nullptr;
    const FastSearch::Found found = fast.FoundOf(answered, &text);
    lookup->extra = found == FastSearch::Found::Stored ? fast.ExtraOf(text) : nullptr;
    lookup->found = lookup->extra                      ? StoredFound::Keyed
                    : found == FastSearch::Found::None ? StoredFound::None
                                                       : StoredFound::Unkeyed;
}

} // namespace

std::uint8_t* StoredExtraOf(const CIpLocator& locator, std::uint32_t address) {
    const FastSearch* fast = locator.GetFastSearch();
    return fast && quarnel::IsAddressToLookUp(address) ? fast->StoredExtraOf(address) : nullptr;
}

void LookupStored(const CIpLocator& locator, StoredLookup* lookups, std::size_t count) {
    const FastSearch* fast = locator.GetFastSearch();
    if (!fast) {
        for (std::size_t i = 0; i < count; ++i) {
            lookups[i].found = StoredFound::Unkeyed;
        }
        return;
    }
    // One lookup alone asks nothing ahead: there is no other for its reads to overlap.
    if (count == 1) {
        FastSearch::GroupLookup one{lookups[0].address, quarnel::IsAddressToLookUp(lookups[0].address)};
        fast->AnswerOne(&one);
        TellStored(*fast, one, &lookups[0]);
        return;
    }
    FastSearch::GroupLookup group[kLookupGroupSize];
    for (std::size_t first = 0; first < count; first += kLookupGroupSize) {
        const std::size_t size = std::min(kLookupGroupSize, count - first);
        for (std::size_t i = 0; i < size; ++i) {
            group[i].address = lookups[first + i].address;
            group[i].lookUp = quarnel::IsAddressToLookUp(group[i].address);
        }
        fast->AnswerGroup(group, size);
        for (std::size_t i = 0; i < size; ++i) {
            TellStored(*fast, group[i], &lookups[first + i]);
        }
    }
}
