// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX folders of the database search: the user's ($XDG_DATA_HOME/quarnel/, by
// default ~/.local/share/quarnel/) and the system's, DATADIR/quarnel/ of the install prefix.
#include "database_search.h"

#include "ip_locator.h"

#ifndef QUARNEL_SYSTEM_DATA_DIR
#define QUARNEL_SYSTEM_DATA_DIR "/usr/local/share/quarnel"
#endif

namespace quarnel {

void AddFolderPlaces(const GetEnv& getenv, const std::string& systemFolder, DatabasePlaces* places) {
    // XDG_DATA_HOME counts only when it is an absolute path; else ~/.local/share.
    std::string data = Variable(getenv, "XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        const std::string home = Variable(getenv, "HOME");
        data = home.empty() ? "" : (home.back() == '/' ? home : home + "/") + ".local/share";
    }
    if (!data.empty()) {
        places->files.push_back(
            {(data.back() == '/' ? data : data + "/") + "quarnel/" + kDatabaseFileName, DatabaseSource::UserFolder});
    }
    const std::string system = systemFolder.empty() ? SystemDatabaseFolder() : systemFolder;
    places->files.push_back({system + "/" + kDatabaseFileName, DatabaseSource::SystemFolder});
}

std::string ProgramFolder() {
    return "";
}

std::string SystemDatabaseFolder() {
    return QUARNEL_SYSTEM_DATA_DIR;
}

std::string DisplayPlaceInCurrentDirectory(const std::string& file) {
    return "./" + file;
}

} // namespace quarnel
