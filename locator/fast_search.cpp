// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The fast search: its tables, the memoised answers, and the prefetch steps.
#include "fast_search.h"

#include "file_mapping.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

// GCC 12 drops many __builtin_prefetch calls as dead code (a prefetch has no effect it
// can see), so on x86 the instruction is written out; it reads nothing the program sees.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define QUARNEL_PREFETCH(p) __asm__ __volatile__("prefetcht0 %0" : : "m"(*(p)))
#elif defined(__GNUC__) || defined(__clang__)
#define QUARNEL_PREFETCH(p) __builtin_prefetch(p)
#else
#define QUARNEL_PREFETCH(p) ((void)(p))
#endif

// The copy of a text by masked loads needs AVX2, which the processor is asked for as the
// program runs; the functions that use it are compiled for it alone.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QUARNEL_MASKED_COPY 1
#include <immintrin.h>
#endif

namespace quarnel::detail {
namespace {

static_assert(LocationTexts::kCopySize == kLocationBufferSize, "a stored text fills the lookup's buffer");
static_assert(kTextCapacity - 1 <= FastSearch::kTextMask, "a reference to a stored text fits its bits of an answer");
static_assert(kLocationBufferSize <= 128, "a text's length fits its 7 bits of an answer");

// The stored size of a text at most (its header and its chunks), for the capacity of a
// small file's texts.
constexpr std::size_t kTextSizeMost = 8 + LocationTexts::kCopyChunks * LocationTexts::kChunk;

constexpr std::size_t kSlotsSize = (std::size_t{65536} + 1) * sizeof(std::uint32_t);

std::size_t KeysSize(std::uint32_t count) {
    return (std::size_t{count} + 1) * sizeof(std::uint16_t);
}

std::size_t AnswersSize(std::uint32_t count) {
    return std::size_t{count} * sizeof(std::uint64_t);
}

std::atomic_ref<std::uint64_t> AnswerWord(std::uint64_t* answers, std::uint32_t entry) {
    return std::atomic_ref<std::uint64_t>(answers[entry]);
}

// The table of full redirects' texts: a quarter of a slot an entry, so that it stays at
// most about half full on files whose entries share their places (most records of a
// file point to a few places), and a place that finds no room is decoded every time.
std::uint32_t RedirectSlots(std::uint32_t count) {
    return std::bit_ceil(std::max<std::uint32_t>(count / 4, 64));
}

std::size_t RedirectsSize(std::uint32_t count) {
    return std::size_t{RedirectSlots(count)} * sizeof(std::uint64_t);
}

// Slots looked at for a place before it is given up.
constexpr unsigned kRedirectProbes = 8;

std::atomic<bool> g_maskedCopyAllowed{true};

bool HasMaskedCopy() {
#ifdef QUARNEL_MASKED_COPY
    return g_maskedCopyAllowed.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

#ifdef QUARNEL_MASKED_COPY
// LocationTexts::CopyOut by masked loads: the same bytes (the text's chunks, zeros after
// them, kCopySize bytes), with the same promise to read no byte past the text's own chunks,
// since a load reads only the 4-byte words its mask selects and a text's chunks are whole
// words. CopyOut chooses a pointer for each of its seven chunks by arithmetic on the
// length, six instructions a chunk that all wait for the answer's word; while they wait,
// they hold the processor's room for the instructions of the lookups after them, whose
// reads then start later. Here a copy is four loads and four stores whose masks come from
// one comparison each: a lookup in ranges took 0.6 of the time of CopyOut's (see
// docs/performance.md).
__attribute__((target("avx2"))) inline void CopyOutMasked(const std::uint8_t* text, unsigned length, char* out) {
    static_assert(LocationTexts::kChunk == 16 && LocationTexts::kCopySize == 100, "three 32-byte loads and a word");
    alignas(32) static constexpr std::int32_t kWords[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                            14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    // The words of the text's chunks: a word is loaded when its number is below.
    const __m256i words = _mm256_set1_epi32(static_cast<int>((length + LocationTexts::kChunk - 1) / 4 & ~3u));
    for (std::size_t k = 0; k < 3; ++k) {
        const __m256i mask =
            _mm256_cmpgt_epi32(words, _mm256_load_si256(reinterpret_cast<const __m256i*>(kWords + 8 * k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k),
                            _mm256_maskload_epi32(reinterpret_cast<const int*>(text + 32 * k), mask));
    }
    const __m128i mask = _mm_cmpgt_epi32(_mm256_castsi256_si128(words), _mm_set1_epi32(24));
    const int last = _mm_cvtsi128_si32(_mm_maskload_epi32(reinterpret_cast<const int*>(text + 96), mask));
    std::memcpy(out + 96, &last, sizeof last);
}
#endif

} // namespace

void AllowMaskedCopy(bool allow) {
    g_maskedCopyAllowed.store(allow, std::memory_order_relaxed);
}

FastSearch::FastSearch(const format::View& view, std::uint32_t firstIndex, std::uint32_t count, bool extras)
    : m_view(view), m_index(view.Data() + firstIndex), m_count(count),
      m_slots(static_cast<std::uint32_t*>(platform::AllocateTable(kSlotsSize))),
      m_keys(static_cast<std::uint16_t*>(platform::AllocateTable(KeysSize(count)))),
      // Zeroed by the system page by page as answers are filled: nothing is paid up front.
      m_answers(static_cast<std::uint64_t*>(platform::AllocateTable(AnswersSize(count)))),
      m_redirects(static_cast<std::uint64_t*>(platform::AllocateTable(RedirectsSize(count)))),
      m_redirectMask(RedirectSlots(count) - 1), m_maskedCopy(HasMaskedCopy()),
      m_texts(std::min(std::size_t{count} * (kTextSizeMost + (extras ? LocationTexts::kExtraCost : 0)), kTextCapacity),
              extras) {}

FastSearch::~FastSearch() {
    platform::FreeTable(m_slots, kSlotsSize);
    platform::FreeTable(m_keys, KeysSize(m_count));
    platform::FreeTable(m_answers, AnswersSize(m_count));
    platform::FreeTable(m_redirects, RedirectsSize(m_count));
}

FastSearch* FastSearch::Build(const format::View& view, std::uint32_t firstIndex, std::uint32_t count,
                              std::uint32_t minRecords, bool extras) {
    if (count == 0 || count < minRecords || count > kFastSearchMaxRecords ||
        !view.Has(firstIndex, std::uint64_t{count} * format::kEntrySize)) {
        return nullptr;
    }
    std::unique_ptr<FastSearch> fast(new (std::nothrow) FastSearch(view, firstIndex, count, extras));
    if (!fast || !fast->m_slots || !fast->m_keys || !fast->m_answers || !fast->m_redirects) {
        return nullptr;
    }
    const std::uint8_t* index = fast->m_index;
    auto start = [index](std::uint32_t i) { return format::ReadU32(index + std::size_t{format::kEntrySize} * i); };
    // Only over an index sorted by start: over any other the plain search's path decides.
    fast->m_keys[0] = 0; // stands for the entry before the first, and is never compared
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t s = start(i);
        if (i > 0 && s < start(i - 1)) {
            return nullptr;
        }
        fast->m_keys[std::size_t{i} + 1] = static_cast<std::uint16_t>(s & 0xFFFFu);
    }
    std::uint32_t i = 0;
    for (std::uint32_t p = 0; p <= kPrefixCount; ++p) {
        const std::uint64_t bound = std::uint64_t{p} << 16;
        while (i < count && start(i) < bound) {
            ++i;
        }
        fast->m_slots[p] = i;
    }
    fast->m_firstStart = start(0);
    return fast.release();
}

// The entries whose starts share the address's leading 16 bits are m_slots[p] to
// m_slots[p + 1] - 1; their keys lie at m_keys[lo + 1 .. hi], with m_keys[lo] standing for
// the entry before them, which holds the address when no key of them is above it (its own
// key is never compared). Each step halves the entries left and chooses by arithmetic:
// a branch there would be mispredicted on every other step, and a mispredicted search
// holds up the lookups after it. (Searches of a fixed number of steps, the largest slot's,
// were slower: most slots hold a few entries.)
// SearchKeys is Search, inlined into every lookup here (it is small, and called at the
// start of each).
[[gnu::always_inline]] inline std::uint32_t FastSearch::SearchKeys(std::uint32_t address) const {
    const std::uint32_t prefix = address >> 16;
    const std::uint32_t lo = m_slots[prefix];
    const std::uint32_t hi = m_slots[prefix + 1];
    const auto low = static_cast<std::uint16_t>(address & 0xFFFFu);
    std::uint32_t base = lo;
    std::uint32_t length = hi - lo + 1;
    const unsigned steps = static_cast<unsigned>(std::bit_width(length)); // enough: 2^steps > length
    for (unsigned step = 0; step < steps; ++step) {
        const std::uint32_t half = length / 2;
        base += half & (std::uint32_t{0} - static_cast<std::uint32_t>(m_keys[base + half] <= low));
        length -= half;
    }
    return base - 1;
}

std::uint32_t FastSearch::Search(std::uint32_t address) const {
    return SearchKeys(address);
}

std::uint32_t FastSearch::RecordOf(std::uint32_t entry) const {
    return format::ReadU24(m_index + std::size_t{format::kEntrySize} * entry + format::kEntryRecordAt);
}

FastSearch::Answer FastSearch::AnswerOf(std::uint32_t entry) const {
    const Answer answer = AnswerWord(m_answers, entry).load(std::memory_order_acquire);
    return answer ? answer : Fill(entry);
}

// Decodes the entry's record as the plain lookup does and keeps the answer. Two threads
// may fill the same entry at once: both find the same text and store the same word.
//
// A record whose location part is a full redirect has the text of the place it points to,
// whatever the record: its end address and that place's offset are all that is its own.
// Most records of a file point to a few such places, so the text found at a place is kept
// by the place's offset, and the next record that points there reads only its own bytes.
FastSearch::Answer FastSearch::Fill(std::uint32_t entry) const {
    const std::uint32_t record = RecordOf(entry);
    // The record's end address, mode byte and redirect offset, as the decoding reads them.
    const bool redirect = m_view.Has(record, format::kRecordPartAt + 4) &&
                          m_view.Data()[record + format::kRecordPartAt] == format::kModeFullRedirect;
    std::uint32_t place = 0;
    if (redirect) {
        place = format::ReadU24(m_view.Data() + record + format::kRecordPartAt + 1);
        if (const std::uint32_t text = RedirectText(place)) {
            const Answer answer = (Answer{format::ReadU32(m_view.Data() + record)} << 32) | text;
            AnswerWord(m_answers, entry).store(answer, std::memory_order_release);
            return answer;
        }
    }
    Answer answer = kNoText; // end 0: no address is at most it, so every lookup fails
    char text[kLocationBufferSize];
    unsigned country = 0;
    std::uint32_t end = 0;
    if (format::DecodeLocation(m_view, record, text, kLocationBufferSize, &country, &end)) {
        const auto length = static_cast<unsigned>(strnlen(text, kLocationBufferSize)); // texts hold no NUL
        const auto shown = static_cast<unsigned>(ShownLength(std::string_view(text, length)));
        const std::uint32_t ref = m_texts.Intern(text, length, country, shown);
        const std::uint32_t word = ref != 0 ? (std::uint32_t{length} << kTextBits) | ref : kFromFile;
        answer = (Answer{end} << 32) | word;
        if (redirect && ref != 0) {
            KeepRedirectText(place, word);
        }
    }
    AnswerWord(m_answers, entry).store(answer, std::memory_order_release);
    return answer;
}

// A place's slot word: its offset (24 bits) above, the low word of its answer below;
// 0 is empty. A slot, once written, never changes.
std::uint32_t FastSearch::RedirectText(std::uint32_t place) const {
    std::uint32_t at = (place * 0x9E3779B1u) >> 8;
    for (unsigned probe = 0; probe < kRedirectProbes; ++probe, ++at) {
        const std::uint64_t word =
            std::atomic_ref<std::uint64_t>(m_redirects[at & m_redirectMask]).load(std::memory_order_acquire);
        if (word == 0) {
            return 0;
        }
        if (static_cast<std::uint32_t>(word >> 32) == place) {
            return static_cast<std::uint32_t>(word);
        }
    }
    return 0;
}

void FastSearch::KeepRedirectText(std::uint32_t place, std::uint32_t text) const {
    const std::uint64_t kept = (std::uint64_t{place} << 32) | text;
    std::uint32_t at = (place * 0x9E3779B1u) >> 8;
    for (unsigned probe = 0; probe < kRedirectProbes; ++probe, ++at) {
        std::atomic_ref<std::uint64_t> slot(m_redirects[at & m_redirectMask]);
        std::uint64_t word = 0;
        // Two threads may keep the same place at once: one word stands, with the same text.
        if (slot.compare_exchange_strong(word, kept, std::memory_order_acq_rel) ||
            static_cast<std::uint32_t>(word >> 32) == place) {
            return;
        }
    }
}

void FastSearch::AnswerOne(GroupLookup* lookup) const {
    lookup->lookUp = lookup->lookUp && lookup->address >= m_firstStart; // below the first start lies no range
    if (lookup->lookUp) {
        lookup->entry = SearchKeys(lookup->address);
        lookup->answer = AnswerOf(lookup->entry);
    }
}

std::uint8_t* FastSearch::StoredExtraOf(std::uint32_t address) const {
    GroupLookup lookup{address, true};
    AnswerOne(&lookup);
    const std::uint8_t* text = nullptr;
    return FoundOf(lookup, &text) == Found::Stored ? ExtraOf(text) : nullptr;
}

// Inlined into each lookup's function, so that each is one function.
template <class Copy>
[[gnu::always_inline]] inline int FastSearch::LookupTextWith(std::uint32_t address, char* out, Copy copy,
                                                             unsigned* countryLength) const {
    GroupLookup lookup{address, true};
    AnswerOne(&lookup);
    const std::uint8_t* text = nullptr;
    switch (FoundOf(lookup, &text)) {
    case Found::Stored:
        copy(text, LengthOf(lookup.answer), out);
        if (countryLength) {
            *countryLength = LocationTexts::CountryLength(text);
        }
        return 1;
    case Found::FromFile:
        return format::DecodeLocation(m_view, RecordOf(lookup.entry), out, kLocationBufferSize, countryLength) ? 1 : 0;
    case Found::None: break;
    }
    std::memset(out, 0, kLocationBufferSize);
    return 0;
}

#ifdef QUARNEL_MASKED_COPY
__attribute__((target("avx2"))) int FastSearch::LookupTextMasked(std::uint32_t address, char* out) const {
    return LookupTextWith(address, out, CopyOutMasked);
}
#else
int FastSearch::LookupTextMasked(std::uint32_t address, char* out) const {
    return LookupTextPlain(address, out);
}
#endif

int FastSearch::Lookup(std::uint32_t address, LocationParts* parts) const {
    parts->countryLength = 0;
    return parts->found = LookupTextWith(address, parts->text, LocationTexts::CopyOut, &parts->countryLength);
}

int FastSearch::LookupTextPlain(std::uint32_t address, char* out) const {
    return LookupTextWith(address, out, LocationTexts::CopyOut);
}

// Only the choice here, so that neither lookup pays for a frame around it.
int FastSearch::LookupText(std::uint32_t address, char* out) const {
    return m_maskedCopy ? LookupTextMasked(address, out) : LookupTextPlain(address, out);
}

// Here, beside the search and the answers, so that every step is inlined.
void FastSearch::AnswerGroup(GroupLookup* group, std::size_t count) const {
    const bool forms = m_texts.FormsAhead();
    for (std::size_t i = 0; i < count; ++i) {
        // An address below the first start lies in no range.
        group[i].lookUp = group[i].lookUp && group[i].address >= m_firstStart;
        if (group[i].lookUp) {
            PrefetchSlots(group[i].address);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (group[i].lookUp) {
            PrefetchKeys(group[i].address);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (group[i].lookUp) {
            group[i].entry = SearchKeys(group[i].address);
            PrefetchAnswer(group[i].entry);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (group[i].lookUp) {
            group[i].answer = AnswerOf(group[i].entry);
            PrefetchText(group[i].answer, forms);
        }
    }
}

void FastSearch::PrefetchSlots(std::uint32_t address) const {
    QUARNEL_PREFETCH(&m_slots[address >> 16]);
    QUARNEL_PREFETCH(&m_slots[(address >> 16) + 1]);
}

// The keys of the search's first two steps and the last key of the slot (warm slots).
void FastSearch::PrefetchKeys(std::uint32_t address) const {
    const std::uint32_t lo = m_slots[address >> 16];
    const std::uint32_t hi = m_slots[(address >> 16) + 1];
    const std::uint32_t length = hi - lo + 1;
    QUARNEL_PREFETCH(&m_keys[lo + length / 2]);
    QUARNEL_PREFETCH(&m_keys[lo + length / 4]);
    QUARNEL_PREFETCH(&m_keys[lo + length / 2 + length / 4]);
    QUARNEL_PREFETCH(&m_keys[hi]);
}

void FastSearch::PrefetchAnswer(std::uint32_t entry) const {
    QUARNEL_PREFETCH(&m_answers[entry]);
}

// The text's header and its bytes; with forms made ahead, the header and the form before it
// instead, whose length is at most about half as much again as the text's.
void FastSearch::PrefetchText(Answer answer, bool forms) const {
    const std::uint32_t ref = TextOf(answer);
    if (ref > kFromFile) {
        const std::uint8_t* text = m_texts.Bytes(ref);
        QUARNEL_PREFETCH(text - 4);
        // By address arithmetic: the guess may lie before the first text's form.
        const std::uintptr_t form = reinterpret_cast<std::uintptr_t>(m_texts.FormEnd(text)) - 3 * LengthOf(answer) / 2;
        QUARNEL_PREFETCH(forms ? reinterpret_cast<const std::uint8_t*>(form) : text + 60);
    }
}

std::size_t FastSearch::MemoryBytes() const {
    return sizeof *this + kSlotsSize + KeysSize(m_count) + AnswersSize(m_count) + RedirectsSize(m_count) +
           m_texts.MemoryBytes();
}

} // namespace quarnel::detail
