// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The answers a handle hands out, each stored once, in the handle's encoding, until the
// handle is closed. A lookup finds its answer here and copies the location out, so it
// allocates nothing once its text was answered before, and the handle grows with the
// distinct answers, never with the number of lookups.
//
// An answer is found by its parts (the code page 936 text and where its country ends),
// and, when the reader keeps the text, in the text's extra bytes, where the store writes
// where the answer's texts lie: a lookup then reads them in the cache line that holds the
// reader's text, as the reader's own lookup does, with no table to search. Any number of
// threads find answers at once without a lock: the extra bytes and a table's slot are
// published (their pointer written last) after the answer is written in full, and a table
// that grows is replaced, never changed in place (the old one stays readable until the
// store goes). Storing a new answer takes the store's lock.
#pragma once

#include "database.h"
#include "quarnel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::library {

class AnswerStore {
public:
    // Throws std::bad_alloc when the store cannot be set up.
    explicit AnswerStore(int encoding);
    ~AnswerStore();
    AnswerStore(const AnswerStore&) = delete;
    AnswerStore& operator=(const AnswerStore&) = delete;

    // The location stored in an answer's extra bytes (Answer::extra), into *location;
    // false when there is none yet. It reads the extra bytes alone, not the texts. They hold
    // Texts, its pointer first: a reader that sees the pointer sees the rest, written before
    // it (Store). Inline: it is the last step of most single lookups.
    static bool FindKeyed(std::uint8_t* extra, quarnel_location* location) {
        const char* text =
            std::atomic_ref<const char*>(*reinterpret_cast<const char**>(extra)).load(std::memory_order_acquire);
        if (!text) {
            return false;
        }
        Texts texts;
        std::memcpy(&texts, extra, sizeof texts);
        texts.text = text;
        *location = texts.Location();
        return true;
    }
    // Asks the processor for the extra bytes that FindKeyed will read.
    static void PrefetchKeyed(const std::uint8_t* extra);
    // The stored location of an answer that was found; it is stored when new (the only
    // time a lookup allocates). Throws std::bad_alloc when memory is short.
    quarnel_location Find(const Answer& answer);
    // The location of every address that is not found: the fallback text, no parts.
    const quarnel_location& NotFound() const { return m_notFound; }

    // Bytes taken for the stored answers and the tables that find them.
    std::size_t MemoryBytes() const;

private:
    // Where an answer's texts lie, enough to make its location: the text, its country and,
    // unless the area is the text's tail, its area, one after the other, each ending in NUL.
    // What the extra bytes of a text hold, the pointer published last.
    struct Texts {
        const char* text;
        std::uint16_t textLength;
        std::uint16_t countryLength;
        std::uint16_t areaLength;
        bool areaIsTail;

        quarnel_location Location() const {
            const char* country = text + textLength + 1;
            return {
                1,         text,          textLength,
                country,   countryLength, areaIsTail ? text + (textLength - areaLength) : country + countryLength + 1,
                areaLength};
        }
    };
    struct Entry;
    struct PartsSlot;
    template <typename Slot> struct Table;
    template <typename Slot> struct Tables {
        std::atomic<Table<Slot>*> current{nullptr};
        std::vector<std::unique_ptr<Table<Slot>>> made; // the current one and those it replaced
    };

    const Entry* FindByParts(std::string_view text, unsigned countryLength, std::uint32_t hash) const;
    const Entry* Store(const Answer& answer, std::string_view text, std::uint32_t hash);
    Entry* NewEntry(std::string_view text, unsigned countryLength, std::uint32_t hash);
    void* Allocate(std::size_t size);
    // Under m_lock: a table at most half full with filled slots, replacing the current
    // one when that would be fuller.
    template <typename Slot> Table<Slot>& Roomy(Tables<Slot>& tables, std::size_t filled);

    const int m_encoding;
    std::string m_fallback; // the fallback text in the encoding
    quarnel_location m_notFound{};

    Tables<PartsSlot> m_byParts;
    std::size_t m_entries = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    std::size_t m_blockSize = 0;
    std::size_t m_bytes = 0; // of the blocks and the tables
    mutable std::mutex m_lock;
};

} // namespace quarnel::library
