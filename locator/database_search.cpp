// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database search (see database_search.h); the platform's folders are in
// database_search_posix.cpp and database_search_win32.cpp.
#include "database_search.h"

#include "ip_locator.h"

#include <cstdlib>
#include <filesystem>
#include <new>
#include <utility>

namespace quarnel {

// Builds an ordered list of candidate paths from an environment reader that the caller passes in,
// then walks it to settle on one database. The one-argument FindDatabase gathers the process's own
// places and hands them to the two-argument one, which notes a place in looked before testing it,
// so that a failed search can be shown with DisplayPlaces. A path named outright skips both the
// walk and the existence test.
std::string Variable(const GetEnv& getenv, const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

DatabasePlaces DatabasePlacesFrom(const GetEnv& getenv, const std::string& systemFolder) {
    DatabasePlaces places;
    if (std::string db = Variable(getenv, "QUARNEL_DB"); !db.empty()) {
        places.environment = db;
    }
    // The bare name is relative, so it is resolved when it is tested or opened, not here.
    places.files.push_back({kDatabaseFileName, DatabaseSource::CurrentDirectory});
    AddFolderPlaces(getenv, systemFolder, &places);
    return places;
}

DatabasePlaces ProcessDatabasePlaces() {
    return DatabasePlacesFrom([](const char* name) { return std::getenv(name); }, ProgramFolder());
}

DatabaseSearch FindDatabase(const char* given, const DatabasePlaces& places) noexcept {
    DatabaseSearch search;
    try {
        // The database named by the caller or by QUARNEL_DB is taken as it is: opening
        // it tells what is wrong with it.
        std::optional<DatabasePlace> named;
        // Only null means "not given": an empty string still counts as a name, and QUARNEL_DB is
        // then not consulted.
        if (given) {
            named = DatabasePlace{given, DatabaseSource::Option};
        } else if (places.environment) {
            named = DatabasePlace{*places.environment, DatabaseSource::Environment};
        }
        if (named) {
            // The copy must come before the move below, which may empty the path.
            search.looked.push_back(*named);
            search.database = std::move(*named);
            search.outcome = DatabaseSearchOutcome::Found;
            return search;
        }
        for (const auto& place : places.files) {
            search.looked.push_back(place);
            if (PlaceIsThere(place.file)) {
                search.database = place;
                search.outcome = DatabaseSearchOutcome::Found;
                return search;
            }
        }
        search.outcome = DatabaseSearchOutcome::NoneThere;
    } catch (const std::bad_alloc&) {
        // looked may be partly filled here. Found is set only after database has been assigned, so
        // a throw cannot leave a half-copied path marked as found.
        search.outcome = DatabaseSearchOutcome::OutOfMemory;
    }
    return search;
}

DatabaseSearch FindDatabase(const char* given) noexcept {
    // Building the places allocates before the other overload's try block is entered; without this
    // one, a std::bad_alloc would end the program at noexcept.
    try {
        return FindDatabase(given, ProcessDatabasePlaces());
    } catch (const std::bad_alloc&) {
        return {DatabaseSearchOutcome::OutOfMemory, {}, {}};
    }
}

bool PlaceIsThere(const std::string& file) {
    std::error_code ec;
    // The link itself is examined, so a dangling link counts as there. So does a place whose
    // status cannot be read for a reason other than absence.
    return std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found;
}

std::string DisplayPlace(const DatabasePlace& place) {
    if (place.source != DatabaseSource::CurrentDirectory) {
        return place.file;
    }
    return DisplayPlaceInCurrentDirectory(place.file);
}

std::string DisplayPlaces(std::span<const DatabasePlace> places) {
    std::string text;
    for (const auto& place : places) {
        text += (text.empty() ? "" : ", ") + DisplayPlace(place);
    }
    return text;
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

} // namespace quarnel
