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
    // The same for every address with the same answer, and for no other, while the
    // database is open; null when the reader keeps none for it (its texts are full, or it
    // has no fast search). A handle finds its stored answer by it without reading text.
    const void* key = nullptr;
};

class Database {
public:
    // A lookup of the grouped lookup, with room for a text that the reader does not keep;
    // a call gives one for each address it looks up, and up to kGroup at once share its
    // steps.
    using Room = LocationLookup;
    static constexpr std::size_t kGroup = 64;

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file at path, or with path null the one the database search finds; a
    // QUARNEL_ status.
    int Open(const char* path);
    // Reads a database held in memory (not copied); a QUARNEL_ status.
    int OpenMemory(const std::uint8_t* data, std::size_t size);

    // The answers of addresses[0 .. count), looked up together in rooms[0 .. count); each
    // as quarnel-cli lookup gives it for the number's dotted text (0 and 0xFFFFFFFF are
    // never looked up). Their texts live in the rooms or in the reader.
    void Lookup(const std::uint32_t* addresses, std::size_t count, Room* rooms, Answer* answers) const;
    // The answer of an address text under quarnel-cli lookup's rules; false, with the
    // answer not found, when the text is no address.
    bool LookupText(const char* text, Room* room, Answer* answer) const;

    const std::string& Path() const { return m_path; }
    std::uint32_t Entries() const { return m_locator.GetRecordCount(); }
    // Bytes the reader holds beyond the mapping.
    std::size_t MemoryBytes() const;

private:
    int Opened(int opened);

    CIpLocator m_locator;
    std::string m_path;
};

// The fallback text ("未知数据") in code page 936.
inline constexpr std::string_view kFallback{kFallbackText, sizeof kFallbackText - 1};

} // namespace quarnel::library
