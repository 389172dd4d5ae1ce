// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The location texts that a fast search has decoded, each stored once: its bytes (at
// most kLocationBufferSize - 1, as a lookup writes them), where the country ends in it,
// and where the filler marker cuts it. Every text is zero-padded to whole 16-byte chunks,
// so that a lookup copies it into its buffer in seven chunk moves whatever its length:
// a copy whose length the processor has to guess mispredicts on most lookups, and a
// mispredicted lookup no longer overlaps the memory reads of the next one.
//
// Each text's UTF-8 form (of the text shown, up to the marker) is made on its first use
// and kept, so that a run writing UTF-8 converts each distinct text once for all its
// threads, as it decodes it once. Once an owner has asked for forms ahead (a reader that
// answers in UTF-8), a text stored from then on has its form made as it is stored, in the
// bytes just before its header: a lookup that writes UTF-8 then reads the form in the
// cache line of the header that it reads anyway, not in a line of its own elsewhere.
//
// Asked for, each text also has kExtraSize bytes of its owner's just before its header,
// zero until the owner writes them: room for what the owner derives from the text once
// and reads on every lookup of it, in the line that the lookup reads anyway, so that
// finding it costs no lookup of its own in a table.
//
// Safe for many threads: a text is written in full before its reference is handed out,
// and a copy never reads past the chunks of its own text; a UTF-8 form likewise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace quarnel::detail {

// What a chunk past the end of a text is read from.
alignas(16) inline constexpr std::uint8_t kZeroChunk[16] = {};

class LocationTexts {
public:
    static constexpr unsigned kChunk = 16;
    // The bytes a copy writes (kLocationBufferSize) and the chunks it moves.
    static constexpr unsigned kCopySize = 100;
    static constexpr unsigned kCopyChunks = (kCopySize + kChunk - 1) / kChunk;

    // The owner's room of a text, when asked for: 16-byte aligned, so that it lies in one
    // cache line. kExtraCost is what it adds to a stored text at most.
    static constexpr std::size_t kExtraSize = 16;
    static constexpr std::size_t kExtraCost = 24;

    // Room for capacity bytes of stored texts (taken from the system as they are written),
    // each with its owner's extra bytes when extras is true.
    explicit LocationTexts(std::size_t capacity, bool extras = false);
    ~LocationTexts();
    LocationTexts(const LocationTexts&) = delete;
    LocationTexts& operator=(const LocationTexts&) = delete;

    // The reference of the text (length below kCopySize, countryLength and shownLength
    // at most length), stored when it is new; 0 when there is no room left.
    std::uint32_t Intern(const char* text, unsigned length, unsigned countryLength, unsigned shownLength);

    const std::uint8_t* Bytes(std::uint32_t ref) const { return m_arena + ref; }
    // The UTF-8 form of a stored text's shown part, made on its first use; its data is
    // null when there is no room left for it (the caller converts the text itself).
    std::string_view Utf8(const std::uint8_t* text);
    // From now on, texts are stored with their UTF-8 forms before them (see above).
    void MakeFormsAhead() {
        if (!m_formsAhead.load(std::memory_order_relaxed)) {
            m_formsAhead.store(true, std::memory_order_relaxed);
        }
    }
    bool FormsAhead() const { return m_formsAhead.load(std::memory_order_relaxed); }
    // Where a text's form made ahead ends (its bytes lie just below), whether or not it has one.
    const std::uint8_t* FormEnd(const std::uint8_t* text) const { return text - kHeaderSize - ExtraRoom(); }
    static unsigned Length(const std::uint8_t* text) { return text[-4]; }
    static unsigned CountryLength(const std::uint8_t* text) { return text[-3]; }
    static unsigned ShownLength(const std::uint8_t* text) { return text[-2]; }
    // A stored text's extra bytes (kExtraSize of them), with extras only; null without.
    std::uint8_t* Extra(const std::uint8_t* text) const {
        return m_extras ? const_cast<std::uint8_t*>(text) - kExtraAt : nullptr;
    }

    // Writes the text (of the length given, which the caller knows without reading the
    // text) and zeros after it: kCopySize bytes in all, without a branch on its length.
    // Each chunk comes from the text when it holds some of its bytes, else from zeros; the
    // choice is made by arithmetic (compilers turn a conditional choice of a pointer into
    // a branch).
    static void CopyOut(const std::uint8_t* text, unsigned length, char* out) {
        alignas(16) std::uint8_t chunks[kCopyChunks * kChunk];
        const auto zero = reinterpret_cast<std::uintptr_t>(kZeroChunk);
        const std::uintptr_t toText = reinterpret_cast<std::uintptr_t>(text) - zero;
        for (std::size_t k = 0; k < kCopyChunks; ++k) {
            const std::uintptr_t inText = std::uintptr_t{0} - static_cast<std::uintptr_t>(k * kChunk < length);
            std::memcpy(chunks + k * kChunk, reinterpret_cast<const void*>(zero + ((toText + k * kChunk) & inText)),
                        kChunk);
        }
        std::memcpy(out, chunks, kCopySize);
    }

    // Bytes taken from the system: the stored texts and the tables that find them.
    std::size_t MemoryBytes() const;

private:
    // The extra bytes lie before the text's 8-byte header, and a form made ahead before them.
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kExtraAt = kHeaderSize + kExtraSize;
    std::size_t ExtraRoom() const { return m_extras ? kExtraSize : 0; }

    // Texts are found again by a hash of their bytes, in one of several tables, each with
    // its own lock, so that threads storing texts at once seldom wait for each other.
    static constexpr unsigned kShards = 64;
    struct Shard {
        mutable std::mutex lock;
        std::vector<std::uint32_t> slots; // references; 0 is empty; a power of two long
        std::size_t count = 0;
    };
    std::uint32_t Store(const char* text, unsigned length, unsigned countryLength, unsigned shownLength);
    bool Same(std::uint32_t ref, const char* text, unsigned length, unsigned countryLength) const;
    static std::uint32_t Hash(const char* text, unsigned length, unsigned countryLength);
    static void Insert(std::vector<std::uint32_t>& slots, std::uint32_t hash, std::uint32_t ref);

    std::uint8_t* m_arena;
    std::size_t m_capacity;
    const bool m_extras;
    std::atomic<std::size_t> m_top; // where the next text goes
    Shard m_shards[kShards];
    // The UTF-8 forms made on first use: each its length (4 bytes), then its bytes. A stored
    // text's first header word is the offset of its form here, 0 until made; or, for a form
    // made ahead, kFormAhead with the form's length.
    static constexpr std::uint32_t kFormAhead = std::uint32_t{1} << 31;
    std::uint8_t* m_utf8;
    std::size_t m_utf8Capacity;
    // Read on every group, so apart from m_top and the locks, which storing texts writes.
    std::atomic<bool> m_formsAhead{false};
    std::atomic<std::size_t> m_utf8Top;
};

} // namespace quarnel::detail
