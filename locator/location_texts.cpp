// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The stored location texts of a fast search.
#include "location_texts.h"

#include "file_mapping.h"

#include <cstring>

namespace quarnel::detail {
namespace {

// A stored text: four bytes (length, country length, shown length, 0), then its bytes,
// zero-padded to whole chunks. The reference is the offset of its bytes.
constexpr std::size_t kHeader = 4;
// The arena's first bytes are never a text, so that no reference is below this.
constexpr std::size_t kFirstText = 16;

std::size_t StoredSize(unsigned length) {
    constexpr std::size_t chunk = LocationTexts::kChunk;
    return kHeader + chunk * ((length + chunk - 1) / chunk);
}

} // namespace

LocationTexts::LocationTexts(std::size_t capacity)
    : m_arena(static_cast<std::uint8_t*>(platform::AllocateTable(capacity))), m_capacity(m_arena ? capacity : 0),
      m_top(kFirstText) {}

LocationTexts::~LocationTexts() {
    platform::FreeTable(m_arena, m_capacity);
}

std::uint32_t LocationTexts::Hash(const char* text, unsigned length, unsigned countryLength) {
    std::uint32_t h = 2166136261u ^ countryLength;
    for (unsigned i = 0; i < length; ++i) {
        h = (h ^ static_cast<std::uint8_t>(text[i])) * 16777619u;
    }
    return h ^ (h >> 15);
}

bool LocationTexts::Same(std::uint32_t ref, const char* text, unsigned length, unsigned countryLength) const {
    const std::uint8_t* stored = Bytes(ref);
    return Length(stored) == length && CountryLength(stored) == countryLength && std::memcmp(stored, text, length) == 0;
}

void LocationTexts::Insert(std::vector<std::uint32_t>& slots, std::uint32_t hash, std::uint32_t ref) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = (hash / kShards) & mask;
    while (slots[at] != 0) {
        at = (at + 1) & mask;
    }
    slots[at] = ref;
}

std::uint32_t LocationTexts::Store(const char* text, unsigned length, unsigned countryLength, unsigned shownLength) {
    const std::size_t size = StoredSize(length);
    const std::size_t at = m_top.fetch_add(size, std::memory_order_relaxed);
    if (at > m_capacity || size > m_capacity - at) {
        return 0; // full: the caller decodes from the file instead
    }
    std::uint8_t* stored = m_arena + at;
    stored[0] = static_cast<std::uint8_t>(length);
    stored[1] = static_cast<std::uint8_t>(countryLength);
    stored[2] = static_cast<std::uint8_t>(shownLength);
    stored[3] = 0;
    std::memcpy(stored + kHeader, text, length);
    std::memset(stored + kHeader + length, 0, size - kHeader - length);
    return static_cast<std::uint32_t>(at + kHeader);
}

std::uint32_t LocationTexts::Intern(const char* text, unsigned length, unsigned countryLength, unsigned shownLength) {
    if (!m_arena || length >= kCopySize) {
        return 0;
    }
    const std::uint32_t hash = Hash(text, length, countryLength);
    Shard& shard = m_shards[hash % kShards];
    const std::lock_guard<std::mutex> guard(shard.lock);
    if (!shard.slots.empty()) {
        const std::size_t mask = shard.slots.size() - 1;
        for (std::size_t at = (hash / kShards) & mask; shard.slots[at] != 0; at = (at + 1) & mask) {
            if (Same(shard.slots[at], text, length, countryLength)) {
                return shard.slots[at];
            }
        }
    }
    const std::uint32_t ref = Store(text, length, countryLength, shownLength);
    if (ref == 0) {
        return 0;
    }
    if (2 * (shard.count + 1) > shard.slots.size()) {
        // At most half full, so that a search ends soon at an empty slot.
        std::vector<std::uint32_t> grown(shard.slots.empty() ? 64 : 2 * shard.slots.size(), 0);
        for (const std::uint32_t old : shard.slots) {
            if (old != 0) {
                const std::uint8_t* stored = Bytes(old);
                Insert(grown, Hash(reinterpret_cast<const char*>(stored), Length(stored), CountryLength(stored)), old);
            }
        }
        shard.slots.swap(grown);
    }
    Insert(shard.slots, hash, ref);
    ++shard.count;
    return ref;
}

std::size_t LocationTexts::MemoryBytes() const {
    std::size_t bytes = m_top.load(std::memory_order_relaxed);
    bytes = bytes < m_capacity ? bytes : m_capacity;
    for (const Shard& shard : m_shards) {
        const std::lock_guard<std::mutex> guard(shard.lock);
        bytes += shard.slots.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
}

} // namespace quarnel::detail
