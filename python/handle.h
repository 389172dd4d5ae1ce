// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The module's one use of libquarnel (quarnel.h): opening a database, its lookups and why
// an open failed; and of the reader's address text check (address_text.h), which the
// library's lookup of a text asks before it looks the number up. Everything the module
// knows of either is in this file and handle.cpp; the rest of the module sees answers as
// UTF-8 texts owned by a Handle.
#pragma once

#include "quarnel.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarnel::python {

// An answer: the texts of `quarnel-cli lookup --json` in UTF-8, owned by the handle that
// gave them and unchanged until it closes. The same pointers and lengths therefore mean
// the same answer for as long as the handle is open.
using Answer = quarnel_location;

// Why a database could not be opened.
enum class OpenFailure {
    NotFound,     // no such file; for the search, no database in any of its places
    AccessDenied, // no permission to read it
    NotDatabase,  // not a regular file, empty, or no valid header and index
    TooLarge,     // larger than the reader can hold whole
    NoMemory,
    Io, // reading failed otherwise
};

class Handle {
public:
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Opens the file at path, or with path null the one the command line's database
    // search finds. Null on failure, with its kind and the library's sentence for it.
    static std::unique_ptr<Handle> Open(const char* path, OpenFailure* failure, const char** reason);

    // The answer of an address number (1.2.3.4 is 0x01020304).
    void Lookup(std::uint32_t address, Answer* answer) const;
    // The answer of an address text under quarnel-cli lookup's rules; false, with the
    // not-found answer, when the text is no address.
    bool LookupText(const char* text, Answer* answer) const;
    // Lookup of addresses[0 .. count) into answers[0 .. count), all at once.
    void LookupMany(const std::uint32_t* addresses, std::size_t count, Answer* answers) const;
    // The number of an address text under quarnel-cli lookup's rules, which LookupText
    // looks up; false when the text is no address. Texts so read are looked up together
    // by LookupMany, with the answers LookupText gives them one by one.
    static bool AddressOfText(const char* text, std::uint32_t* address);
    // The answer of every address that is not found: the fallback text, no parts.
    const Answer& NotFound() const { return m_notFound; }

    // The path as given, or the place the search chose.
    const char* Path() const;
    std::uint32_t Entries() const;

    static const char* Version();

private:
    explicit Handle(quarnel_db* db);

    quarnel_db* m_db;
    Answer m_notFound{};
};

} // namespace quarnel::python
