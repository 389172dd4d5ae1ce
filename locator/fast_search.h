// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The fast search of a reader that answers many lookups: derived data kept beside the
// mapping, built once after many searches (never for a single lookup), that finds
// exactly the entry the plain binary search finds and gives exactly the answer the
// plain decoding gives.
//
// A lookup on the file waits on memory: the index entries of its search, its record, a
// shared location part and the strings are read one after the other, and each mostly
// misses the caches. The fast search keeps instead:
//   - slots: for every value of an address's leading 16 bits, the first entry whose start
//     has them (256 KB);
//   - keys: the low 16 bits of every entry's start, packed (2 bytes per entry), so that
//     the entries sharing an address's leading 16 bits lie in a few cache lines; each
//     step of the search over them chooses by arithmetic, not by a branch that the
//     processor would mispredict on every other step;
//   - answers: for every entry, filled on its first use, its record's end address, a
//     reference to its location text, decoded once, and the text's length (8 bytes per
//     entry), so that the copy of the text need not wait for the text to arrive to know
//     how much to copy;
//   - the texts, each stored once however many entries share it (location_texts.h);
//   - for the places that records redirect to in full, the answer's text found there, so
//     that filling an entry that points to a place met before reads only its own record.
// A lookup then reads a slot, a few keys, its answer and its text; one that was answered
// before, or lies near one, finds most of them in the caches.
//
// Built only over an index sorted by start (where a search of the keys finds the entry
// that the plain binary search finds); over any other index the plain search decides.
// Safe for a const reader shared by threads: an answer is one atomic word, published
// after its text is stored.
//
// With it live the prefetch steps of the grouped lookup (grouped_lookup.h), which ask for
// what the next step of a lookup will read: they change together with it. It stands on
// the format alone; the reader builds it, and the grouped lookup asks the reader for it.
#pragma once

#include "db_format.h"
#include "location_text.h"
#include "location_texts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarnel::detail {

// A single lookup never builds it; a run of many builds it after a number of searches
// that grows with the index, since building reads the whole index once.
inline constexpr std::uint32_t kFastSearchMinRecords = 256;
// Beyond this many entries the derived data would outgrow its use; the plain search serves.
inline constexpr std::uint32_t kFastSearchMaxRecords = std::uint32_t{1} << 24;
inline std::uint32_t SearchesBeforeFastSearch(std::uint32_t records) {
    return 1024 + records / 128;
}
// The texts a fast search may store at most; beyond, answers are decoded from the file.
// A reference to a stored text takes 25 bits of an answer.
inline constexpr std::size_t kTextCapacity = std::size_t{32} << 20;

// Whether fast searches built from now on may copy texts by masked loads where the processor
// has them (true at first); the tests switch it off to check the other copy too.
void AllowMaskedCopy(bool allow);

class FastSearch {
public:
    // The fast search over the index of count entries at firstIndex in view; null when the
    // index is not sorted by start, has fewer than minRecords entries (a reader never builds
    // one for fewer than kFastSearchMinRecords; the fuzz target does, to check it on small
    // files) or more than kFastSearchMaxRecords, or memory is short. With extras, every
    // stored text has its owner's extra bytes (ExtraOf).
    static FastSearch* Build(const format::View& view, std::uint32_t firstIndex, std::uint32_t count,
                             std::uint32_t minRecords = kFastSearchMinRecords, bool extras = false);
    ~FastSearch();
    FastSearch(const FastSearch&) = delete;
    FastSearch& operator=(const FastSearch&) = delete;

    // The start of entry 0: an address below it lies in no range.
    std::uint32_t FirstStart() const { return m_firstStart; }
    // The last entry whose start is not above the address (at least FirstStart()).
    std::uint32_t Search(std::uint32_t address) const;

    // The answer of an entry, decoded on its first use: the end of its range (the high 32
    // bits), its text's length (7 bits) and its text (25 bits).
    using Answer = std::uint64_t;
    Answer AnswerOf(std::uint32_t entry) const;
    static std::uint32_t EndOf(Answer answer) { return static_cast<std::uint32_t>(answer >> 32); }
    static std::uint32_t TextOf(Answer answer) { return static_cast<std::uint32_t>(answer) & kTextMask; }
    static unsigned LengthOf(Answer answer) { return static_cast<std::uint32_t>(answer) >> kTextBits; }
    // Text references that are no stored text: the record has no location text, or its
    // text could not be stored and is decoded from the file each time.
    static constexpr std::uint32_t kNoText = 1;
    static constexpr std::uint32_t kFromFile = 2;
    static constexpr unsigned kTextBits = 25;
    static constexpr std::uint32_t kTextMask = (std::uint32_t{1} << kTextBits) - 1;
    // The record of an entry, as the index holds it.
    std::uint32_t RecordOf(std::uint32_t entry) const;
    // Bytes taken from the system so far: the slots, the keys, the answers and the texts
    // (what the C library tells of a handle's memory).
    std::size_t MemoryBytes() const;

    // The UTF-8 form of a stored text's shown part (FoundOf's text), made once for all
    // threads; its data is null when there is no room for it.
    std::string_view Utf8Of(const std::uint8_t* text) const { return m_texts.Utf8(text); }
    // Texts stored from now on have their UTF-8 forms made ahead, beside them, and the
    // grouped lookup asks ahead for those forms instead of the texts' bytes.
    void MakeUtf8FormsAhead() const { m_texts.MakeFormsAhead(); }
    // The extra bytes of a stored text (LocationTexts::Extra), zero until their owner writes
    // them; null when the fast search was built without them.
    std::uint8_t* ExtraOf(const std::uint8_t* text) const { return m_texts.Extra(text); }

    // CIpLocator::LookupAddressParts (address not 0): every byte of parts is written.
    int Lookup(std::uint32_t address, LocationParts* parts) const;
    // The extra bytes (ExtraOf) of the stored text that a lookup of address finds (an address
    // that is looked up at all); null when it finds none, or no stored text, or the fast
    // search keeps no extras.
    std::uint8_t* StoredExtraOf(std::uint32_t address) const;
    // CIpLocator::LookupAddress into a buffer of kLocationBufferSize bytes (address not 0):
    // the text straight into out, and zeros after it; where the country ends is not asked.
    int LookupText(std::uint32_t address, char* out) const;

    // One lookup of a group (grouped_lookup.h) as the fast search answers it: the address
    // in, and whether it is looked up at all; what the search found out.
    struct GroupLookup {
        std::uint32_t address = 0;
        bool lookUp = false;
        std::uint32_t entry = 0;
        Answer answer = 0;
    };
    // Answers the lookups of a group in steps, each of which asks the processor for what the
    // next step will read for every lookup of the group, so that their reads overlap.
    void AnswerGroup(GroupLookup* group, std::size_t count) const;
    // Answers one lookup alone: the same steps, without asking ahead.
    void AnswerOne(GroupLookup* lookup) const;
    // What an answered lookup found: its text stored here (*text, with its lengths in
    // LocationTexts), a range whose text is not stored and is decoded from the file, or none.
    enum class Found { None, Stored, FromFile };
    Found FoundOf(const GroupLookup& lookup, const std::uint8_t** text) const {
        if (!lookup.lookUp || EndOf(lookup.answer) < lookup.address) {
            return Found::None;
        }
        const std::uint32_t ref = TextOf(lookup.answer);
        if (ref > kFromFile) {
            *text = m_texts.Bytes(ref);
            return Found::Stored;
        }
        return ref == kFromFile ? Found::FromFile : Found::None;
    }

private:
    FastSearch(const format::View& view, std::uint32_t firstIndex, std::uint32_t count, bool extras);
    Answer Fill(std::uint32_t entry) const;
    std::uint32_t SearchKeys(std::uint32_t address) const;
    // LookupText with the copy given, and where the country ends when asked (Lookup); with
    // LocationTexts::CopyOut; with the copy by masked loads, where the processor has them
    // (m_maskedCopy).
    template <class Copy>
    int LookupTextWith(std::uint32_t address, char* out, Copy copy, unsigned* countryLength = nullptr) const;
    int LookupTextPlain(std::uint32_t address, char* out) const;
    int LookupTextMasked(std::uint32_t address, char* out) const;
    // The low word of the answer of a record that is a full redirect to place, once one
    // such record has been decoded; else 0.
    std::uint32_t RedirectText(std::uint32_t place) const;
    void KeepRedirectText(std::uint32_t place, std::uint32_t text) const;

    // The prefetch steps of AnswerGroup, in order; each asks for what the next will read.
    void PrefetchSlots(std::uint32_t address) const;
    void PrefetchKeys(std::uint32_t address) const;
    void PrefetchAnswer(std::uint32_t entry) const;
    void PrefetchText(Answer answer, bool forms) const;

    static constexpr std::uint32_t kPrefixCount = 65536;
    format::View m_view;
    const std::uint8_t* m_index;
    std::uint32_t m_count;
    std::uint32_t m_firstStart = 0;
    std::uint32_t* m_slots;     // m_slots[p]: the first entry whose start is at least p << 16
    std::uint16_t* m_keys;      // m_keys[i + 1]: the low 16 bits of entry i's start
    std::uint64_t* m_answers;   // zero until filled; read and written as atomics
    std::uint64_t* m_redirects; // the texts of full redirects' places (Fill); atomics too
    std::uint32_t m_redirectMask;
    bool m_maskedCopy;             // the processor has the masked loads of LookupTextMasked
    mutable LocationTexts m_texts; // filled as answers are
};

} // namespace quarnel::detail
