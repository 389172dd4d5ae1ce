// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database of a handle: the library's one use of the reader, of its fast search and
// grouped lookup, and of the database search. Everything libquarnel knows of them is in
// this file and database.cpp; the rest of the library sees answers as parts in code page
// 936, exactly those that `quarnel-cli lookup` shows for the same address.
#pragma once

#include "ip_locator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::library {

// An answer as the reader gives it: the text that quarnel-cli lookup shows and where its
// country part ends, in code page 936.
struct Answer {
    LocationParts parts;
    // The same for every address with the same parts, and for no other, while the
    // database is open; null when the reader has none for them.
    const void* key = nullptr;

    bool Found() const { return parts.found != 0; }
};

class Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file at path, or with path null the one the database search finds; a
    // QUARNEL_ status.
    int Open(const char* path);
    // Reads a database held in memory (not copied); a QUARNEL_ status.
    int OpenMemory(const std::uint8_t* data, std::size_t size);

    // The answer of an address number, as quarnel-cli lookup gives it for the number's
    // dotted text (0 and 0xFFFFFFFF are never looked up).
    void Lookup(std::uint32_t address, Answer* answer) const;
    // The answer of an address text under quarnel-cli lookup's rules; false, with the
    // answer not found, when the text is no address.
    bool LookupText(const char* text, Answer* answer) const;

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
