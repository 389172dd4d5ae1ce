// The fast search and the prefetch steps that replay it.
#include "fast_search.h"

#include <new>

// GCC 12 drops many __builtin_prefetch calls as dead code (a prefetch has no effect it
// can see), so on x86 the instruction is written out; it reads nothing the program sees.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define QUARNEL_PREFETCH(p) __asm__ __volatile__("prefetcht0 %0" : : "m"(*(p)))
#elif defined(__GNUC__) || defined(__clang__)
#define QUARNEL_PREFETCH(p) __builtin_prefetch(p)
#else
#define QUARNEL_PREFETCH(p) ((void)(p))
#endif

namespace quarnel::detail {
namespace {

using format::kEntrySize;
using format::ReadU32;

constexpr std::uint64_t kCacheLine = 64;
// Bytes fetched for a string or a record: most texts of a database are shorter.
constexpr std::uint64_t kTextSpan = 32;
// Index entries of a search fetched whole when they span at most this many bytes;
// otherwise only its first probes.
constexpr std::uint64_t kIndexSpan = 256;

// Fetches the cache line of the byte at offset, when it lies inside the view.
void PrefetchByte(const format::View& view, std::uint64_t offset) {
    if (offset < view.Size()) {
        QUARNEL_PREFETCH(view.Data() + offset);
    }
}

// The country and area strings of a location part at part whose first byte is mode (not
// a full redirect), read as the decoding reads them.
void PrefetchCountryArea(const format::View& view, std::uint64_t part, std::uint8_t mode) {
    std::uint64_t areaAt = 0;
    if (mode == format::kModeCountryRedirect) {
        std::uint32_t c = 0;
        if (!view.U24(part + 1, &c)) {
            return;
        }
        PrefetchSpan(view, c, kTextSpan);
        areaAt = part + 4;
    } else {
        format::Text country;
        if (!view.String(part, &country)) {
            return;
        }
        areaAt = part + country.length + 1;
    }
    std::uint8_t areaMode = 0;
    if (!view.U8(areaAt, &areaMode)) {
        return;
    }
    if (areaMode == format::kModeFullRedirect || areaMode == format::kModeCountryRedirect) {
        std::uint32_t a = 0;
        if (view.U24(areaAt + 1, &a)) {
            PrefetchSpan(view, a, kTextSpan);
        }
    } else if (areaMode != format::kModeNone) {
        PrefetchSpan(view, areaAt, kTextSpan);
    }
}

} // namespace

FastSearch* FastSearch::Build(const std::uint8_t* index, std::uint32_t count) {
    if (count < kFastSearchMinRecords) {
        return nullptr;
    }
    auto* fast = new (std::nothrow) FastSearch;
    if (!fast) {
        return nullptr;
    }
    fast->m_index = index;
    // Only over an index sorted by start: over any other the plain search's path decides.
    std::uint32_t i = 0;
    std::uint32_t previous = 0;
    for (std::uint32_t p = 0; p <= kPrefixCount; ++p) {
        const std::uint64_t bound = std::uint64_t{p} << 16;
        for (; i < count; ++i) {
            const std::uint32_t start = ReadU32(index + std::size_t{kEntrySize} * i);
            if (start < previous) {
                delete fast;
                return nullptr;
            }
            previous = start;
            if (start >= bound) {
                break;
            }
        }
        fast->m_first[p] = i;
    }
    return fast;
}

// The last entry whose start is not above the address lies among the entries that share
// the address's leading 16 bits, or is the last entry before them.
std::uint32_t FastSearch::Search(std::uint32_t address) const {
    const std::uint32_t prefix = address >> 16;
    const std::uint32_t lo = m_first[prefix];
    const std::uint32_t hi = m_first[prefix + 1];
    std::uint32_t base = lo ? lo - 1 : 0;
    std::uint32_t length = hi - base;
    while (length > 1) {
        const std::uint32_t half = length / 2;
        base = ReadU32(m_index + std::size_t{kEntrySize} * (base + half)) <= address ? base + half : base;
        length -= half;
    }
    return base;
}

void FastSearch::PrefetchSearch(const format::View& view, std::uint32_t firstIndex, std::uint32_t address,
                                unsigned step) const {
    const std::uint32_t prefix = address >> 16;
    if (step == 0) {
        QUARNEL_PREFETCH(&m_first[prefix]);
        QUARNEL_PREFETCH(&m_first[prefix + 1]);
        return;
    }
    // The search of Search, through the levels fetched before.
    const unsigned warmLevels = 3 * (step - 1);
    const std::uint32_t lo = m_first[prefix];
    const std::uint32_t hi = m_first[prefix + 1];
    std::uint32_t base = lo ? lo - 1 : 0;
    if (hi <= base) {
        return;
    }
    std::uint32_t length = hi - base;
    for (unsigned level = 0; level < warmLevels && length > 1; ++level) {
        const std::uint32_t half = length / 2;
        base = ReadU32(m_index + std::size_t{kEntrySize} * (base + half)) <= address ? base + half : base;
        length -= half;
    }
    const std::uint64_t at = std::uint64_t{firstIndex} + std::uint64_t{kEntrySize} * base;
    if (std::uint64_t{length} * kEntrySize <= kIndexSpan) {
        PrefetchSpan(view, at, std::uint64_t{length} * kEntrySize);
        return;
    }
    // The probes of the next three levels, whichever way the search turns.
    const std::uint64_t h1 = length / 2;
    const std::uint64_t h2 = (length - h1) / 2;
    const std::uint64_t h3 = (length - h1 - h2) / 2;
    PrefetchByte(view, at + kEntrySize * h1);
    PrefetchByte(view, at + kEntrySize * h2);
    PrefetchByte(view, at + kEntrySize * (h1 + h2));
    PrefetchByte(view, at + kEntrySize * h3);
    PrefetchByte(view, at + kEntrySize * (h2 + h3));
    PrefetchByte(view, at + kEntrySize * (h1 + h3));
    PrefetchByte(view, at + kEntrySize * (h1 + h2 + h3));
}

// Fetches the cache lines of [offset, offset + width) that lie inside the view (width at
// most kIndexSpan). Written without a loop: a loop of nothing but prefetches may be
// dropped whole by the compiler, which sees no effect in it.
void PrefetchSpan(const format::View& view, std::uint64_t offset, std::uint64_t width) {
    if (offset >= view.Size() || width == 0) {
        return;
    }
    PrefetchByte(view, offset);
    if (width > kCacheLine) {
        PrefetchByte(view, offset + kCacheLine);
    }
    if (width > 2 * kCacheLine) {
        PrefetchByte(view, offset + 2 * kCacheLine);
    }
    if (width > 3 * kCacheLine) {
        PrefetchByte(view, offset + 3 * kCacheLine);
    }
    PrefetchByte(view, offset + width - 1);
}

void PrefetchRecord(const format::View& view, std::uint32_t r) {
    PrefetchSpan(view, r, kTextSpan);
}

void PrefetchLocation(const format::View& view, std::uint32_t r) {
    if (r == 0) {
        return;
    }
    const std::uint64_t part = std::uint64_t{r} + format::kRecordPartAt;
    std::uint8_t mode = 0;
    if (!view.U8(part, &mode) || mode == format::kModeNone) {
        return;
    }
    if (mode == format::kModeFullRedirect) {
        std::uint32_t x = 0;
        if (view.U24(part + 1, &x)) {
            PrefetchSpan(view, x, kTextSpan);
        }
        return;
    }
    PrefetchCountryArea(view, part, mode);
}

void PrefetchStrings(const format::View& view, std::uint32_t r) {
    if (r == 0) {
        return;
    }
    const std::uint64_t part = std::uint64_t{r} + format::kRecordPartAt;
    std::uint8_t mode = 0;
    std::uint32_t x = 0;
    std::uint8_t atX = 0;
    if (!view.U8(part, &mode) || mode != format::kModeFullRedirect || !view.U24(part + 1, &x) || !view.U8(x, &atX)) {
        return;
    }
    PrefetchCountryArea(view, x, atX);
}

} // namespace quarnel::detail
