// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database in use and its replacement (see database.h).
#include "database.h"

#include "code_page.h"

#include <cstdio>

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
    // A copy of its own: the file may be truncated or rewritten in place while the service
    // runs, which would kill a reader of a mapping (SIGBUS) or change its answers.
    if (!db->locator.OpenCopy(path.c_str())) {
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
    db->locator.BuildFastIndex();
    db->path = name;
    Describe(db.get());
    return db;
}

std::string Rfc3339(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss clock(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

} // namespace quarnel::service
