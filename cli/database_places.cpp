// The places of the database search (see database_places.h).
#include "database_places.h"

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#ifndef QUARNEL_SYSTEM_DATA_DIR
#define QUARNEL_SYSTEM_DATA_DIR "/usr/local/share/quarnel"
#endif

namespace quarnel::cli {
namespace {

std::string Variable(const GetEnv& getenv, const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

} // namespace

DatabasePlaces DatabasePlacesFrom(const GetEnv& getenv, const std::string& systemFolder) {
    DatabasePlaces places;
    if (std::string db = Variable(getenv, "QUARNEL_DB"); !db.empty()) {
        places.environment = db;
    }
    places.files.push_back({kDatabaseFileName, DatabaseSource::CurrentDirectory});
#ifdef _WIN32
    if (std::string local = Variable(getenv, "LOCALAPPDATA"); !local.empty()) {
        places.files.push_back({local + "\\Quarnel\\" + kDatabaseFileName, DatabaseSource::UserFolder});
    }
    if (!systemFolder.empty()) {
        places.files.push_back({systemFolder + "\\" + kDatabaseFileName, DatabaseSource::SystemFolder});
    }
#else
    // XDG_DATA_HOME counts only when it is an absolute path; else ~/.local/share.
    std::string data = Variable(getenv, "XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        const std::string home = Variable(getenv, "HOME");
        data = home.empty() ? "" : (home.back() == '/' ? home : home + "/") + ".local/share";
    }
    if (!data.empty()) {
        places.files.push_back(
            {(data.back() == '/' ? data : data + "/") + "quarnel/" + kDatabaseFileName, DatabaseSource::UserFolder});
    }
    const std::string system = systemFolder.empty() ? SystemDatabaseFolder() : systemFolder;
    places.files.push_back({system + "/" + kDatabaseFileName, DatabaseSource::SystemFolder});
#endif
    return places;
}

DatabasePlaces ProcessDatabasePlaces() {
    std::string programFolder;
#ifdef _WIN32
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        programFolder = std::filesystem::path(std::string(self, length)).parent_path().string();
    }
#endif
    return DatabasePlacesFrom([](const char* name) { return std::getenv(name); }, programFolder);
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
    return std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found;
}

std::string SystemDatabaseFolder() {
#ifdef _WIN32
    return "";
#else
    return QUARNEL_SYSTEM_DATA_DIR;
#endif
}

} // namespace quarnel::cli
