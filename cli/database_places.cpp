// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The places of the database search (see database_places.h); the platform's folders are
// in database_places_posix.cpp and database_places_win32.cpp.
#include "database_places.h"

#include <cstdlib>
#include <filesystem>

namespace quarnel::cli {

// Builds the ordered list of places for the database search and tests whether something is there.
// DatabasePlacesFrom works from a getenv and a folder passed in, and ProcessDatabasePlaces gives
// it the process's own. DialogFolder walks the finished list in the same order.
std::string Variable(const GetEnv& getenv, const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

DatabasePlaces DatabasePlacesFrom(const GetEnv& getenv, const std::string& systemFolder) {
    DatabasePlaces places;
    // An empty QUARNEL_DB counts as not set.
    if (std::string db = Variable(getenv, "QUARNEL_DB"); !db.empty()) {
        places.environment = db;
    }
    places.files.push_back({kDatabaseFileName, DatabaseSource::CurrentDirectory});
    AddFolderPlaces(getenv, systemFolder, &places);
    return places;
}

DatabasePlaces ProcessDatabasePlaces() {
    return DatabasePlacesFrom([](const char* name) { return std::getenv(name); }, ProgramFolder());
}

std::string DialogFolder(const DatabasePlaces& places) {
    for (const auto& place : places.files) {
        if (place.source == DatabaseSource::CurrentDirectory) {
            continue;
        }
        if (PlaceIsThere(place.file)) {
            return std::filesystem::path(place.file).parent_path().string();
        }
    }
    return "";
}

bool PlaceIsThere(const std::string& file) {
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling one counts as there. So does a name
    // that cannot be examined, as its type is then not not_found.
    return std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found;
}

} // namespace quarnel::cli
