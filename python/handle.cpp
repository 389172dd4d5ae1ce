// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The module's use of libquarnel (see handle.h).
#include "handle.h"

#include "address_text.h"

namespace quarnel::python {
namespace {

// Folds the library's status codes into the kinds the module tells apart. Two codes share
// NotDatabase, and a status without a case of its own falls to Io, so every failed open gets a
// kind.
OpenFailure FailureOf(int status) {
    switch (status) {
    case QUARNEL_ERROR_NOT_FOUND: return OpenFailure::NotFound;
    case QUARNEL_ERROR_ACCESS_DENIED: return OpenFailure::AccessDenied;
    case QUARNEL_ERROR_NOT_REGULAR_FILE:
    case QUARNEL_ERROR_INVALID_DATABASE: return OpenFailure::NotDatabase;
    case QUARNEL_ERROR_TOO_LARGE: return OpenFailure::TooLarge;
    case QUARNEL_ERROR_NO_MEMORY: return OpenFailure::NoMemory;
    default: return OpenFailure::Io;
    }
}

} // namespace

// Takes over db, which the destructor closes. The not-found answer is fetched once here, so
// NotFound() can hand out a reference without another lookup; its texts belong to db like those of
// any other answer.
Handle::Handle(quarnel_db* db) : m_db(db) {
    // The library answers a text that is no address with its not-found answer.
    quarnel_lookup_text(m_db, "", &m_notFound);
}

Handle::~Handle() {
    quarnel_close(m_db);
}

std::unique_ptr<Handle> Handle::Open(const char* path, OpenFailure* failure, const char** reason) {
    quarnel_db* db = nullptr;
    const int status = quarnel_open(path, QUARNEL_ENCODING_UTF8, &db);
    // On failure both *failure and *reason are set; on success neither is written, so a caller
    // reads them after a null result and not otherwise.
    if (status != QUARNEL_OK) {
        *failure = FailureOf(status);
        *reason = quarnel_strerror(status);
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach, hence the plain new.
    return std::unique_ptr<Handle>(new Handle(db));
}

void Handle::Lookup(std::uint32_t address, Answer* answer) const {
    quarnel_lookup(m_db, address, answer);
}

bool Handle::LookupText(const char* text, Answer* answer) const {
    return quarnel_lookup_text(m_db, text, answer) == QUARNEL_OK;
}

void Handle::LookupMany(const std::uint32_t* addresses, std::size_t count, Answer* answers) const {
    quarnel_lookup_many(m_db, addresses, count, answers);
}

// Static, since parsing a text needs no open database.
bool Handle::AddressOfText(const char* text, std::uint32_t* address) {
    return ParseAddressText(text, address);
}

const char* Handle::Path() const {
    return quarnel_db_path(m_db);
}

std::uint32_t Handle::Entries() const {
    return quarnel_db_entries(m_db);
}

const char* Handle::Version() {
    return quarnel_version();
}

} // namespace quarnel::python
