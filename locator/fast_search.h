// The fast search of a reader that answers many lookups: derived data built once beside
// the mapping, never for a single lookup, that finds exactly the entry the plain binary
// search finds. With it live the prefetch steps of the grouped lookup, which replay the
// search's reads ahead of it: the two change together.
#pragma once

#include "db_format.h"

#include <cstdint>

namespace quarnel::detail {

// A single lookup never builds it; a run of many builds it after a number of searches
// that grows with the index, since building reads the whole index once.
inline constexpr std::uint32_t kFastSearchMinRecords = 256;
inline std::uint32_t SearchesBeforeFastSearch(std::uint32_t records) {
    return 1024 + records / 128;
}

// For every value of an address's leading 16 bits, the first index entry whose start has
// them (256 KB). A search then looks only at the few entries that share the address's
// leading 16 bits, in the file's own index. Built only over an index sorted by start,
// where it finds exactly the entry the plain search finds.
class FastSearch {
public:
    // The fast search over the index of count entries at index; null when the index is
    // not sorted by start, too small to gain from one, or memory is short.
    static FastSearch* Build(const std::uint8_t* index, std::uint32_t count);

    // The last entry whose start is not above the address, which must be at least entry
    // 0's start.
    std::uint32_t Search(std::uint32_t address) const;

    // The prefetch steps, each called after the fetches of the one before have arrived:
    // step 0 the slots of the address; step n the index entries of the search, all of
    // them when they are few, else the probes of the three levels after the first
    // 3 * (n - 1). They read only bytes inside the view and change nothing.
    void PrefetchSearch(const format::View& view, std::uint32_t firstIndex, std::uint32_t address,
                        unsigned step) const;
    static constexpr unsigned kSearchSteps = 3; // steps after step 0 that a group makes

private:
    static constexpr std::uint32_t kPrefixCount = 65536;
    const std::uint8_t* m_index = nullptr; // the reader's first index entry
    // m_first[p]: the first entry whose start is at least p << 16 (m_first[65536]: the count)
    std::uint32_t m_first[kPrefixCount + 1];
};

// Hints that ask the processor to fetch bytes a later step will read. They read only
// bytes inside the view.
void PrefetchSpan(const format::View& view, std::uint64_t offset, std::uint64_t width);
// The record at r (its end address and the start of its location part).
void PrefetchRecord(const format::View& view, std::uint32_t r);
// What the location part of the record at r points to: the shared location of a full
// redirect, or the country and area strings (the record should be warm).
void PrefetchLocation(const format::View& view, std::uint32_t r);
// For a full redirect, the strings its shared location points to (after
// PrefetchLocation); nothing for other records.
void PrefetchStrings(const format::View& view, std::uint32_t r);

} // namespace quarnel::detail
