// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database of a handle: the library's one use of the reader, its grouped lookup and
// the database search. Everything libquarnel knows of them is in this file and
// database.cpp; the rest of the library sees answers: the text that `quarnel-cli lookup`
// shows for an address and where its country ends, in code page 936.
#pragma once

#include "grouped_lookup.h"
#include "ip_locator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::library {

// An answer as the reader gives it.
struct Answer {
    int found = 0;
    std::string_view text;      // what quarnel-cli lookup shows (the fallback text when not found)
    unsigned countryLength = 0; // text's first bytes that are the country's
    // The extra bytes of the reader's stored text of the answer (kExtraSize of them, zero
    // until the handle writes there): the same for every address with that text, and for
    // no other, while the database is open; null when the reader keeps none for it (its
    // texts are full, or it has no fast search). A handle keeps where its stored answer
    // lies in them, so that a lookup finds it in the line that holds the reader's text.
    std::uint8_t* extra = nullptr;
};

// The size of Answer::extra.
inline constexpr std::size_t kExtraSize = kStoredExtraSize;

class Database {
public:
    // What the grouped lookup found for an address: not found, or found with or without
    // the extra bytes of its answer; its text is not read.
    using Found = StoredLookup;
    using FoundKind = StoredFound;
    static constexpr std::size_t kGroup = 4 * kLookupGroupSize;

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Reads the file at path, or with path null the one the database search finds, into a
    // copy of its own; a QUARNEL_ status.
    int Open(const char* path);
    // Reads a database held in memory (not copied); a QUARNEL_ status.
    int OpenMemory(const std::uint8_t* data, std::size_t size);

    // Looks addresses[0 .. count) up together, into found[0 .. count).
    void Find(const std::uint32_t* addresses, std::size_t count, Found* found) const;
    // The extra bytes that FindOne finds for an address when it finds them, else null.
    std::uint8_t* FindKeyedOne(std::uint32_t address) const { return StoredExtraOf(m_locator, address); }
    // Looks one address up alone, into *found.
    void FindOne(std::uint32_t address, Found* found) const {
        found->address = address;
        LookupStored(m_locator, found, 1);
    }
    // The answer of an address number with its text, as quarnel-cli lookup gives it for
    // the number's dotted text (0 and 0xFFFFFFFF are never looked up), in parts; extra is
    // what Find gave for it.
    void Look(std::uint32_t address, std::uint8_t* extra, LocationParts* parts, Answer* answer) const;
    // The number of an address text under quarnel-cli lookup's rules; false when the text
    // is no address.
    static bool AddressOfText(const char* text, std::uint32_t* address);

    const std::string& Path() const { return m_path; }
    std::uint32_t Entries() const { return m_locator.GetRecordCount(); }
    // Bytes the reader holds beyond the database's own (its copy of the file, or the
    // caller's bytes).
    std::size_t MemoryBytes() const;

private:
    int Opened(int opened);

    CIpLocator m_locator;
    std::string m_path;
};

// The fallback text ("未知数据") in code page 936.
inline constexpr std::string_view kFallback{kFallbackText, sizeof kFallbackText - 1};

} // namespace quarnel::library
