// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The stored answers of a handle (see answer_store.h).
#include "answer_store.h"

#include "code_page.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

namespace quarnel::library {
namespace {

// Tables are probed from a hash, linearly, and replaced by one twice as large before they
// are half full, so that a probe seldom passes more than a slot or two.
constexpr std::size_t kFirstTableSize = 64;
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
constexpr std::size_t kEntryAlign = alignof(std::max_align_t);

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

std::uint32_t HashParts(std::string_view text, unsigned countryLength) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (std::uint64_t{text.size()} << 8) ^ countryLength;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        h = Mix(h ^ word);
    }
    if (i < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, text.size() - i);
        h = Mix(h ^ word);
    }
    return static_cast<std::uint32_t>(h >> 32);
}

} // namespace

struct AnswerStore::Entry {
    Texts texts;
    const char* parts; // the code page 936 text, which finds the entry by its parts
    std::uint32_t hash;
    std::uint8_t length; // of parts, at most kLocationBufferSize - 1
    std::uint8_t countryLength;
};

// A slot of the table that finds entries by their parts.
struct AnswerStore::PartsSlot {
    std::atomic<const Entry*> entry;

    bool Empty() const { return !entry.load(std::memory_order_relaxed); }
    std::uint64_t Hash() const { return entry.load(std::memory_order_relaxed)->hash; }
    void Fill(const PartsSlot& from) {
        entry.store(from.entry.load(std::memory_order_relaxed), std::memory_order_release);
    }
};

template <typename Slot> struct AnswerStore::Table {
    explicit Table(std::size_t size) : mask(size - 1), slots(new Slot[size]()) {}

    // The first free slot from the hash on (one writer at a time).
    Slot& Free(std::uint64_t hash) {
        std::size_t i = hash & mask;
        while (!slots[i].Empty()) {
            i = (i + 1) & mask;
        }
        ++count;
        return slots[i];
    }
    std::size_t Bytes() const { return sizeof *this + (mask + 1) * sizeof(Slot); }

    std::size_t mask;
    std::size_t count = 0;
    std::unique_ptr<Slot[]> slots;
};

AnswerStore::AnswerStore(int encoding) : m_encoding(encoding) {
    // What FindKeyed reads.
    static_assert(sizeof(Texts) <= kExtraSize, "an answer's texts fit in the extra bytes of the reader's text");
    static_assert(offsetof(Texts, text) == 0, "the pointer that publishes them comes first");
    m_fallback = encoding == QUARNEL_ENCODING_UTF8 ? Cp936ToUtf8(kFallback) : std::string(kFallback);
    m_notFound = {0, m_fallback.c_str(), m_fallback.size(), "", 0, "", 0};
}

AnswerStore::~AnswerStore() = default;

void AnswerStore::PrefetchKeyed(const std::uint8_t* extra) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(extra);
#else
    (void)extra;
#endif
}

quarnel_location AnswerStore::Find(const Answer& answer) {
    quarnel_location location;
    if (answer.extra && FindKeyed(answer.extra, &location)) {
        return location;
    }
    const std::string_view text = answer.text;
    const std::uint32_t hash = HashParts(text, answer.countryLength);
    const Entry* entry = FindByParts(text, answer.countryLength, hash);
    // An answer found by its parts is kept in the text's extra bytes too, so that the next
    // lookup of it finds it there.
    if (!entry || answer.extra) {
        entry = Store(answer, text, hash);
    }
    return entry->texts.Location();
}

const AnswerStore::Entry* AnswerStore::FindByParts(std::string_view text, unsigned countryLength,
                                                   std::uint32_t hash) const {
    const Table<PartsSlot>* table = m_byParts.current.load(std::memory_order_acquire);
    if (!table) {
        return nullptr;
    }
    for (std::size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
        const Entry* e = table->slots[i].entry.load(std::memory_order_acquire);
        if (!e) {
            return nullptr;
        }
        if (e->hash == hash && e->countryLength == countryLength && e->length == text.size() &&
            std::memcmp(e->parts, text.data(), text.size()) == 0) {
            return e;
        }
    }
}

// Under the lock: the entry of the parts, made unless another thread made it meanwhile,
// and kept in the answer's extra bytes from now on. Several texts of the reader may share
// one entry (texts that differ only after the filler marker): each has its own extra bytes.
// They are the reader's memory, so keeping an answer there never allocates.
const AnswerStore::Entry* AnswerStore::Store(const Answer& answer, std::string_view text, std::uint32_t hash) {
    const std::lock_guard<std::mutex> lock(m_lock);
    const unsigned countryLength = answer.countryLength;
    const Entry* entry = FindByParts(text, countryLength, hash);
    if (!entry) {
        Table<PartsSlot>& table = Roomy(m_byParts, m_entries + 1);
        entry = NewEntry(text, countryLength, hash);
        ++m_entries;
        PartsSlot slot;
        slot.entry.store(entry, std::memory_order_relaxed);
        table.Free(hash).Fill(slot);
    }
    if (answer.extra) {
        std::atomic_ref<const char*> published(*reinterpret_cast<const char**>(answer.extra));
        if (!published.load(std::memory_order_relaxed)) {
            // The lengths first, then the pointer, which publishes them.
            constexpr std::size_t at = offsetof(Texts, textLength);
            std::memcpy(answer.extra + at, reinterpret_cast<const std::byte*>(&entry->texts) + at, sizeof(Texts) - at);
            published.store(entry->texts.text, std::memory_order_release);
        }
    }
    return entry;
}

template <typename Slot> AnswerStore::Table<Slot>& AnswerStore::Roomy(Tables<Slot>& tables, std::size_t filled) {
    Table<Slot>* table = tables.current.load(std::memory_order_relaxed);
    if (table && 2 * filled <= table->mask + 1) {
        return *table;
    }
    std::size_t size = table ? 2 * (table->mask + 1) : kFirstTableSize;
    while (2 * filled > size) {
        size *= 2;
    }
    auto bigger = std::make_unique<Table<Slot>>(size);
    for (std::size_t i = 0; table && i <= table->mask; ++i) {
        if (!table->slots[i].Empty()) {
            bigger->Free(table->slots[i].Hash()).Fill(table->slots[i]);
        }
    }
    m_bytes += bigger->Bytes();
    tables.made.push_back(std::move(bigger));
    // Release: a reader of the new table sees every slot copied into it. Readers of the
    // old one may go on reading it; it is freed with the store.
    tables.current.store(tables.made.back().get(), std::memory_order_release);
    return *tables.made.back();
}

// The texts in the encoding after the entry, each NUL-terminated. In GBK the text is the
// parts, and the area its tail. In UTF-8 the code page 936 text comes first (it finds the
// entry by its parts), then the three texts, each converted on its own as quarnel-cli
// lookup --json converts them; the area is the text's tail wherever that is what it
// converts to (always, but where a character of code page 936 is cut by the country's end).
AnswerStore::Entry* AnswerStore::NewEntry(std::string_view text, unsigned countryLength, std::uint32_t hash) {
    const std::string_view country = text.substr(0, countryLength);
    const std::string_view area = text.substr(countryLength);
    const bool utf8 = m_encoding == QUARNEL_ENCODING_UTF8;
    const std::string shown = utf8 ? Cp936ToUtf8(text) : std::string(text);
    const std::string shownCountry = utf8 ? Cp936ToUtf8(country) : std::string(country);
    const std::string shownArea = utf8 ? Cp936ToUtf8(area) : std::string(area);
    const std::string_view tail =
        std::string_view(shown).substr(shownCountry.size() < shown.size() ? shownCountry.size() : shown.size());
    const bool areaIsTail = tail == shownArea;
    const std::size_t size = sizeof(Entry) + (utf8 ? text.size() : 0) + shown.size() + 1 + shownCountry.size() + 1 +
                             (areaIsTail ? 0 : shownArea.size() + 1);
    auto* entry = new (Allocate(size)) Entry{};
    char* bytes = reinterpret_cast<char*>(entry + 1);
    auto put = [&bytes](std::string_view s) {
        char* at = bytes;
        std::memcpy(bytes, s.data(), s.size());
        bytes[s.size()] = '\0';
        bytes += s.size() + 1;
        return at;
    };
    if (utf8) {
        entry->parts = bytes;
        std::memcpy(bytes, text.data(), text.size());
        bytes += text.size();
    }
    // The layout that Texts::Location reads: the text, the country, the area unless it
    // is the text's tail.
    entry->texts.text = put(shown);
    put(shownCountry);
    if (!areaIsTail) {
        put(shownArea);
    }
    entry->texts.textLength = static_cast<std::uint16_t>(shown.size());
    entry->texts.countryLength = static_cast<std::uint16_t>(shownCountry.size());
    entry->texts.areaLength = static_cast<std::uint16_t>(shownArea.size());
    entry->texts.areaIsTail = areaIsTail;
    if (!utf8) {
        entry->parts = entry->texts.text;
    }
    entry->hash = hash;
    entry->length = static_cast<std::uint8_t>(text.size());
    entry->countryLength = static_cast<std::uint8_t>(countryLength);
    return entry;
}

void* AnswerStore::Allocate(std::size_t size) {
    size = (size + kEntryAlign - 1) & ~(kEntryAlign - 1);
    if (m_blocks.empty() || m_blockSize - m_blockUsed < size) {
        const std::size_t blockSize = size > kBlockSize ? size : kBlockSize;
        // Aligned by hand: the blocks are plain bytes, over-allocated by one alignment.
        m_blocks.push_back(std::make_unique<std::byte[]>(blockSize + kEntryAlign));
        m_bytes += blockSize + kEntryAlign;
        m_blockSize = blockSize;
        const auto at = reinterpret_cast<std::uintptr_t>(m_blocks.back().get());
        m_blockUsed = ((at + kEntryAlign - 1) & ~std::uintptr_t{kEntryAlign - 1}) - at;
        m_blockSize += m_blockUsed;
    }
    void* at = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += size;
    return at;
}

std::size_t AnswerStore::MemoryBytes() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return sizeof *this + m_fallback.capacity() + m_bytes;
}

} // namespace quarnel::library
