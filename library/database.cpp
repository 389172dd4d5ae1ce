// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The library's use of the reader and of the database search (see database.h).
#include "database.h"

#include "address_text.h"
#include "database_search.h"
#include "quarnel.h"

namespace quarnel::library {
namespace {

int StatusOf(LocatorError error) {
    switch (error) {
    case LocatorError::NotFound: return QUARNEL_ERROR_NOT_FOUND;
    case LocatorError::AccessDenied: return QUARNEL_ERROR_ACCESS_DENIED;
    case LocatorError::NotRegularFile: return QUARNEL_ERROR_NOT_REGULAR_FILE;
    case LocatorError::Empty:
    case LocatorError::TooSmall:
    case LocatorError::IndexWrapped:
    case LocatorError::IndexOutside: return QUARNEL_ERROR_INVALID_DATABASE;
    case LocatorError::TooLarge: return QUARNEL_ERROR_TOO_LARGE;
    case LocatorError::None:
    case LocatorError::MapFailed:
    case LocatorError::Other: return QUARNEL_ERROR_IO;
    }
    return QUARNEL_ERROR_IO;
}

} // namespace

// A handle is a long-lived reader: its fast search is built at once, so that no lookup
// later pays for it, and what a handle holds beyond its answers is fixed when it opens.
int Database::Opened(int opened) {
    if (!opened) {
        return StatusOf(m_locator.GetLastError());
    }
    m_locator.BuildFastIndex();
    return QUARNEL_OK;
}

// The path given, or the one search of the command line over this process's places.
int Database::Open(const char* path) {
    DatabaseSearch search = FindDatabase(path);
    if (!search.Found()) {
        return search.outcome == DatabaseSearchOutcome::OutOfMemory ? QUARNEL_ERROR_NO_MEMORY : QUARNEL_ERROR_NOT_FOUND;
    }
    m_path = std::move(search.database.file);
    return Opened(m_locator.Open(m_path.c_str()));
}

int Database::OpenMemory(const std::uint8_t* data, std::size_t size) {
    m_path.clear();
    return Opened(m_locator.OpenBuffer(data, size));
}

namespace {

// The answer of a lookup made. The reader's own text, which it keeps until it is closed
// and stores once for all the entries that share it, is the key; a text in the lookup's
// room (decoded from the file each time) has none.
Answer AnswerOf(const LocationLookup& lookup) {
    const char* text = lookup.location.data();
    const bool own = text >= lookup.parts.text && text < lookup.parts.text + sizeof lookup.parts.text;
    return {lookup.found, lookup.location, lookup.countryLength, lookup.found && !own ? text : nullptr};
}

} // namespace

void Database::Lookup(const std::uint32_t* addresses, std::size_t count, Room* rooms, Answer* answers) const {
    for (std::size_t i = 0; i < count; ++i) {
        rooms[i].text = nullptr;
        rooms[i].address = addresses[i];
    }
    LookupLocations(m_locator, rooms, count);
    for (std::size_t i = 0; i < count; ++i) {
        answers[i] = AnswerOf(rooms[i]);
    }
}

bool Database::LookupText(const char* text, Room* room, Answer* answer) const {
    room->text = text;
    LookupLocations(m_locator, room, 1);
    *answer = AnswerOf(*room);
    std::uint32_t address = 0;
    return ParseAddressText(text, &address);
}

std::size_t Database::MemoryBytes() const {
    return m_locator.MemoryBytes() + m_path.capacity();
}

} // namespace quarnel::library
