// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The stored location texts of a fast search.
#include "location_texts.h"

#include "code_page.h"
#include "file_mapping.h"

#include <cstring>
#include <string>

namespace quarnel::detail {
namespace {

// A stored text: its UTF-8 form when made ahead (right-aligned in whole 16-byte units, so
// that the rest keeps its alignment), its extra bytes when asked for, then the header: the
// offset of its UTF-8 form (4 bytes, 0 until made; kFormAhead and the form's length for a
// form made ahead), four bytes (length, country length, shown length, 0); then its bytes,
// zero-padded to whole chunks. The reference is the offset of its bytes.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kUtf8At = 8; // before the text's bytes
// The UTF-8 forms' room: a code page 936 text grows by half at most in UTF-8, and a
// malformed byte by two (U+FFFD); the forms' first bytes are never a form.
constexpr std::size_t kUtf8Growth = 3;
constexpr std::size_t kFirstForm = 4;
// The arena's first bytes are never a text, so that no reference is below this.
constexpr std::size_t kFirstText = 16;

// With extras, each text's extra bytes come first, and every stored text takes whole
// 16-byte units, so that the next one's extra bytes are aligned as well.
std::size_t StoredSize(unsigned length, bool extras) {
    constexpr std::size_t chunk = LocationTexts::kChunk;
    const std::size_t size = kHeader + chunk * ((length + chunk - 1) / chunk);
    return extras ? (LocationTexts::kExtraSize + size + 15) & ~std::size_t{15} : size;
}

} // namespace

LocationTexts::LocationTexts(std::size_t capacity, bool extras)
    : m_arena(static_cast<std::uint8_t*>(platform::AllocateTable(capacity))), m_capacity(m_arena ? capacity : 0),
      m_extras(extras), m_top(kFirstText),
      m_utf8(static_cast<std::uint8_t*>(platform::AllocateTable(capacity * kUtf8Growth))),
      m_utf8Capacity(m_utf8 ? capacity * kUtf8Growth : 0), m_utf8Top(kFirstForm) {}

LocationTexts::~LocationTexts() {
    platform::FreeTable(m_arena, m_capacity);
    platform::FreeTable(m_utf8, m_utf8Capacity);
}

std::string_view LocationTexts::Utf8(const std::uint8_t* text) {
    std::atomic_ref<std::uint32_t> slot(*reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(text) - kUtf8At));
    std::uint32_t form = slot.load(std::memory_order_acquire);
    if (form & kFormAhead) {
        const std::uint32_t length = form & ~kFormAhead;
        return std::string_view(reinterpret_cast<const char*>(FormEnd(text) - length), length);
    }
    if (form == 0) {
        const std::string made = Cp936ToUtf8(std::string_view(reinterpret_cast<const char*>(text), ShownLength(text)));
        const std::size_t size = 4 + made.size();
        const std::size_t at = m_utf8Top.fetch_add(size, std::memory_order_relaxed);
        if (at > m_utf8Capacity || size > m_utf8Capacity - at) {
            return {}; // no room: the caller converts the text
        }
        const auto length = static_cast<std::uint32_t>(made.size());
        std::memcpy(m_utf8 + at, &length, 4);
        std::memcpy(m_utf8 + at + 4, made.data(), made.size());
        // Two threads may make the same form at once: the first published stands.
        std::uint32_t expected = 0;
        form = slot.compare_exchange_strong(expected, static_cast<std::uint32_t>(at), std::memory_order_acq_rel)
                   ? static_cast<std::uint32_t>(at)
                   : expected;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, m_utf8 + form, 4);
    return std::string_view(reinterpret_cast<const char*>(m_utf8 + form + 4), length);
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
    const bool ahead = m_formsAhead.load(std::memory_order_relaxed);
    const std::string form = ahead ? Cp936ToUtf8(std::string_view(text, shownLength)) : std::string();
    const std::size_t formRoom = (form.size() + 15) & ~std::size_t{15};
    const std::size_t size = formRoom + StoredSize(length, m_extras);
    std::size_t at = m_top.fetch_add(size, std::memory_order_relaxed);
    if (at > m_capacity || size > m_capacity - at) {
        return 0; // full: the caller decodes from the file instead
    }
    at += formRoom;
    std::memcpy(m_arena + at - form.size(), form.data(), form.size());
    if (m_extras) {
        std::memset(m_arena + at, 0, kExtraSize);
        at += kExtraSize;
    }
    std::uint8_t* stored = m_arena + at;
    const std::uint32_t formWord = ahead ? kFormAhead | static_cast<std::uint32_t>(form.size()) : 0; // 0: none yet
    std::memcpy(stored, &formWord, sizeof formWord);
    stored[4] = static_cast<std::uint8_t>(length);
    stored[5] = static_cast<std::uint8_t>(countryLength);
    stored[6] = static_cast<std::uint8_t>(shownLength);
    stored[7] = 0;
    std::memcpy(stored + kHeader, text, length);
    std::memset(stored + kHeader + length, 0, StoredSize(length, false) - kHeader - length);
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
