// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database in use and its replacement (see database.h).
#include "database.h"

#include "code_page.h"

#include <ctime>
#include <sys/stat.h>

namespace quarnel::service {
namespace {

// What the database tells about itself, once it is open.
void Describe(Database* db) {
    db->size = db->locator.GetViewSize();
    db->entries = db->locator.GetRecordCount();
    char text[kLocationBufferSize] = {};
    if (db->locator.DecodeRecord(db->locator.GetEntryRecord(db->entries - 1), text, sizeof text)) {
        db->version = Cp936ToUtf8(text);
    }
    db->loadedAt = Rfc3339(std::chrono::system_clock::now());
}

} // namespace

std::shared_ptr<const Database> LoadDatabase(const std::string& path, LocatorError* error) {
    auto db = std::make_shared<Database>();
    if (!db->locator.Open(path.c_str())) {
        *error = db->locator.GetLastError();
        return nullptr;
    }
    // A reader that answers many lookups builds its fast search after a while anyway; a
    // service has it from its first request.
    db->locator.BuildFastIndex();
    db->path = path;
    Describe(db.get());
    return db;
}

std::shared_ptr<const Database> DatabaseInMemory(const std::uint8_t* data, std::size_t size, const std::string& name) {
    auto db = std::make_shared<Database>();
    if (!db->locator.OpenBuffer(data, size)) {
        return nullptr;
    }
    db->path = name;
    Describe(db.get());
    return db;
}

FileSignature SignatureOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
}

std::string Rfc3339(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

} // namespace quarnel::service
