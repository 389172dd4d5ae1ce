// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The C functions of quarnel.h: their arguments, their status codes, and the handle,
// which holds the database and the answers it has handed out. No exception leaves them:
// std::bad_alloc becomes QUARNEL_ERROR_NO_MEMORY, anything else QUARNEL_ERROR_IO.
#include "quarnel.h"

#include "answer_store.h"
#include "database.h"

#include <new>

struct quarnel_db {
    explicit quarnel_db(int encoding) : answers(encoding) {}

    quarnel::library::Database database;
    // Storing a new answer is the one change a lookup makes to its handle, and the store
    // is safe for many threads: to its callers the handle is const.
    mutable quarnel::library::AnswerStore answers;
};

namespace {

using quarnel::library::Answer;
using quarnel::library::Database;

// What a lookup without a handle fills in: not found, and no text at all (there is no
// encoding to give the fallback text in).
constexpr quarnel_location kNoHandle{0, "", 0, "", 0, "", 0};

bool KnownEncoding(int encoding) {
    return encoding == QUARNEL_ENCODING_UTF8 || encoding == QUARNEL_ENCODING_GBK;
}

// Runs f, which returns a status, and turns what it throws into one.
template <typename F> int Guard(F&& f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return QUARNEL_ERROR_NO_MEMORY;
    } catch (...) {
        return QUARNEL_ERROR_IO;
    }
}

// Makes a handle and opens it with open(database); *db is the handle or null.
template <typename Open> int OpenWith(int encoding, quarnel_db** db, Open open) {
    if (!db) {
        return QUARNEL_ERROR_INVALID_ARGUMENT;
    }
    *db = nullptr;
    if (!KnownEncoding(encoding)) {
        return QUARNEL_ERROR_INVALID_ARGUMENT;
    }
    return Guard([&] {
        auto* handle = new quarnel_db(encoding);
        const int status = open(handle->database);
        if (status != QUARNEL_OK) {
            delete handle;
            return status;
        }
        *db = handle;
        return QUARNEL_OK;
    });
}

// The location of an answer: stored in the handle when it is new. When memory runs out
// for a new one, the location is filled as not found.
int Fill(const quarnel_db* db, const Answer& answer, quarnel_location* location) {
    if (!answer.found) {
        *location = db->answers.NotFound();
        return QUARNEL_OK;
    }
    const int status = Guard([&] {
        *location = db->answers.Find(answer);
        return QUARNEL_OK;
    });
    if (status != QUARNEL_OK) {
        *location = db->answers.NotFound();
    }
    return status;
}

// The location of what the lookup found for an address: the answer kept in its text's
// extra bytes, without a look at its text; else its answer with the text, stored when new.
int Locate(const quarnel_db* db, const Database::Found& found, quarnel_location* location) {
    if (found.found == Database::FoundKind::None) {
        *location = db->answers.NotFound();
        return QUARNEL_OK;
    }
    if (found.found == Database::FoundKind::Keyed && quarnel::library::AnswerStore::FindKeyed(found.extra, location)) {
        return QUARNEL_OK;
    }
    LocationParts parts;
    Answer answer;
    db->database.Look(found.address, found.found == Database::FoundKind::Keyed ? found.extra : nullptr, &parts,
                      &answer);
    return Fill(db, answer, location);
}

// Looks one address number up into *location.
int LookUp(const quarnel_db* db, std::uint32_t address, quarnel_location* location) {
    // An answer met before is kept in its text's extra bytes: the path of most lookups, with
    // nothing else to do. Anything else is looked up again in full.
    if (std::uint8_t* extra = db->database.FindKeyedOne(address);
        extra && quarnel::library::AnswerStore::FindKeyed(extra, location)) {
        return QUARNEL_OK;
    }
    Database::Found found;
    db->database.FindOne(address, &found);
    return Locate(db, found, location);
}

} // namespace

extern "C" {

int quarnel_open(const char* path, int encoding, quarnel_db** db) {
    return OpenWith(encoding, db, [path](quarnel::library::Database& database) { return database.Open(path); });
}

int quarnel_open_memory(const void* data, std::size_t size, int encoding, quarnel_db** db) {
    if (!data && size > 0) {
        if (db) {
            *db = nullptr;
        }
        return QUARNEL_ERROR_INVALID_ARGUMENT;
    }
    return OpenWith(encoding, db, [data, size](quarnel::library::Database& database) {
        return database.OpenMemory(static_cast<const std::uint8_t*>(data), size);
    });
}

void quarnel_close(quarnel_db* db) {
    delete db;
}

int quarnel_lookup(const quarnel_db* db, std::uint32_t address, quarnel_location* location) {
    if (!db || !location) {
        if (location) {
            *location = kNoHandle;
        }
        return QUARNEL_ERROR_INVALID_ARGUMENT;
    }
    return LookUp(db, address, location);
}

int quarnel_lookup_text(const quarnel_db* db, const char* address_text, quarnel_location* location) {
    if (!db || !address_text || !location) {
        if (location) {
            *location = db ? db->answers.NotFound() : kNoHandle;
        }
        return QUARNEL_ERROR_INVALID_ARGUMENT;
    }
    // A text is looked up at its number, under the same rules as the number.
    std::uint32_t address = 0;
    if (!Database::AddressOfText(address_text, &address)) {
        *location = db->answers.NotFound();
        return QUARNEL_ERROR_INVALID_ADDRESS;
    }
    return LookUp(db, address, location);
}

std::size_t quarnel_lookup_many(const quarnel_db* db, const std::uint32_t* addresses, std::size_t count,
                                quarnel_location* locations) {
    if (!db || ((!addresses || !locations) && count > 0)) {
        return 0;
    }
    Database::Found found[Database::kGroup];
    std::size_t answered = 0;
    for (std::size_t first = 0; first < count; first += Database::kGroup) {
        const std::size_t size = count - first < Database::kGroup ? count - first : Database::kGroup;
        db->database.Find(addresses + first, size, found);
        // The group's answers are asked for before any is read, so that their reads overlap.
        for (std::size_t i = 0; i < size; ++i) {
            if (found[i].found == Database::FoundKind::Keyed) {
                quarnel::library::AnswerStore::PrefetchKeyed(found[i].extra);
            }
        }
        for (std::size_t i = 0; i < size; ++i) {
            Locate(db, found[i], &locations[first + i]);
            answered += static_cast<std::size_t>(locations[first + i].found);
        }
    }
    return answered;
}

const char* quarnel_db_path(const quarnel_db* db) {
    return db ? db->database.Path().c_str() : nullptr;
}

std::uint32_t quarnel_db_entries(const quarnel_db* db) {
    return db ? db->database.Entries() : 0;
}

std::size_t quarnel_db_memory(const quarnel_db* db) {
    return db ? sizeof *db + db->database.MemoryBytes() + db->answers.MemoryBytes() : 0;
}

const char* quarnel_strerror(int status) {
    switch (status) {
    case QUARNEL_OK: return "Success.";
    case QUARNEL_ERROR_NOT_FOUND: return "No such database file, or no database in any place of the search.";
    case QUARNEL_ERROR_ACCESS_DENIED: return "Permission to read the database file was denied.";
    case QUARNEL_ERROR_NOT_REGULAR_FILE: return "The database is not a regular file.";
    case QUARNEL_ERROR_INVALID_DATABASE:
        return "The file is not a valid database: empty, shorter than its header, or with its index wrapped or outside "
               "the file.";
    case QUARNEL_ERROR_TOO_LARGE: return "The database file is too large to map.";
    case QUARNEL_ERROR_INVALID_ADDRESS: return "The text is not an IPv4 address.";
    case QUARNEL_ERROR_INVALID_ARGUMENT: return "An invalid argument: a null pointer, or an unknown encoding.";
    case QUARNEL_ERROR_NO_MEMORY: return "Out of memory.";
    case QUARNEL_ERROR_IO: return "The database file could not be mapped or read.";
    default: return "Unknown status code.";
    }
}

const char* quarnel_version(void) {
    return QUARNEL_VERSION;
}

} // extern "C"
