// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The library's use of the reader and of the database search (see database.h).
#include "database.h"

#include "address_text.h"
#include "database_search.h"
#include "quarnel.h"

#include <cstring>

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
    case LocatorError::NoMemory: return QUARNEL_ERROR_NO_MEMORY;
    case LocatorError::None:
    case LocatorError::MapFailed:
    case LocatorError::Other: return QUARNEL_ERROR_IO;
    }
    return QUARNEL_ERROR_IO;
}

} // namespace

// A handle is a long-lived reader: it reads a copy of the file (which may then change
// under it), and its fast search is built at once, so that no lookup later pays for it
// and what a handle holds beyond its answers is fixed when it opens.
int Database::Opened(int opened) {
    if (!opened) {
        return StatusOf(m_locator.GetLastError());
    }
    // With the extra bytes beside each stored text, where the handle keeps its answers.
    m_locator.BuildFastIndex(true);
    return QUARNEL_OK;
}

// The path given, or the one search of the command line over this process's places.
int Database::Open(const char* path) {
    DatabaseSearch search = FindDatabase(path);
    if (!search.Found()) {
        return search.outcome == DatabaseSearchOutcome::OutOfMemory ? QUARNEL_ERROR_NO_MEMORY : QUARNEL_ERROR_NOT_FOUND;
    }
    m_path = std::move(search.database.file);
    return Opened(m_locator.OpenCopy(m_path.c_str()));
}

int Database::OpenMemory(const std::uint8_t* data, std::size_t size) {
    m_path.clear();
    return Opened(m_locator.OpenBuffer(data, size));
}

void Database::Find(const std::uint32_t* addresses, std::size_t count, Found* found) const {
    for (std::size_t i = 0; i < count; ++i) {
        found[i].address = addresses[i];
    }
    LookupStored(m_locator, found, count);
}

void Database::Look(std::uint32_t address, std::uint8_t* extra, LocationParts* parts, Answer* answer) const {
    GetLocationParts(m_locator, address, parts);
    *answer = {parts->found, std::string_view(parts->text, std::strlen(parts->text)), parts->countryLength,
               parts->found ? extra : nullptr};
}

bool Database::AddressOfText(const char* text, std::uint32_t* address) {
    return ParseAddressText(text, address);
}

std::size_t Database::MemoryBytes() const {
    return m_locator.MemoryBytes() + m_path.capacity();
}

} // namespace quarnel::library
