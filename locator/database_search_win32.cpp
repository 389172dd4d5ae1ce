// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows folders of the database search: the user's (%LOCALAPPDATA%\Quarnel\) and
// the program's own, where the zip puts the database beside quarnel-cli.exe.
#include "database_search.h"

#include "ip_locator.h"

#include <filesystem>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quarnel {

void AddFolderPlaces(const GetEnv& getenv, const std::string& systemFolder, DatabasePlaces* places) {
    if (std::string local = Variable(getenv, "LOCALAPPDATA"); !local.empty()) {
        places->files.push_back({local + "\\Quarnel\\" + kDatabaseFileName, DatabaseSource::UserFolder});
    }
    if (!systemFolder.empty()) {
        places->files.push_back({systemFolder + "\\" + kDatabaseFileName, DatabaseSource::SystemFolder});
    }
}

std::string ProgramFolder() {
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return "";
    }
    return std::filesystem::path(std::string(self, length)).parent_path().string();
}

std::string SystemDatabaseFolder() {
    return "";
}

std::string DisplayPlaceInCurrentDirectory(const std::string& file) {
    return ".\\" + file;
}

} // namespace quarnel
