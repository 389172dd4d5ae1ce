// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Where quarnel-cli looks for its database when --db is not given, and where the menu
// entry starts the dialog: the places come from the environment and from the folders
// that this build installs to.
//
// POSIX: QUARNEL_DB, then ./qqwry.dat, the user's folder ($XDG_DATA_HOME/quarnel/, by
// default ~/.local/share/quarnel/) and the system's (DATADIR/quarnel/ of the install
// prefix, e.g. /usr/share/quarnel/).
// Windows: QUARNEL_DB, then .\qqwry.dat, the user's folder (%LOCALAPPDATA%\Quarnel\) and
// the program's own folder, where the zip puts the database beside quarnel-cli.exe.
#pragma once

#include "command.h"

#include <functional>
#include <string>

namespace quarnel::cli {

using GetEnv = std::function<const char*(const char*)>;

// The places for an environment. systemFolder: the program's folder on Windows; on
// POSIX the installed one (SystemDatabaseFolder) when empty.
DatabasePlaces DatabasePlacesFrom(const GetEnv& getenv, const std::string& systemFolder);

// True unless nothing of that name is there (a file, a link, a folder: opening it then
// tells what is wrong, rather than the search passing it over).
bool PlaceIsThere(const std::string& file);

// The places of this process: its environment and this build's folders.
DatabasePlaces ProcessDatabasePlaces();

// The folder the dialog is started in: the first of the user's and the system's
// folders that holds a qqwry.dat; empty when neither does.
std::string DialogFolder(const DatabasePlaces& places);

// The platform's part, one file of the pair (database_places_posix.cpp,
// database_places_win32.cpp):
// The user's and the system's places, after the current directory's.
void AddFolderPlaces(const GetEnv& getenv, const std::string& systemFolder, DatabasePlaces* places);
// The folder of the running program (Windows; empty on POSIX).
std::string ProgramFolder();
// The system's folder as this build installs it (POSIX; empty on Windows).
std::string SystemDatabaseFolder();
// A file of the current directory as the user writes it: ./qqwry.dat, .\qqwry.dat.
std::string DisplayPlaceInCurrentDirectory(const std::string& file);

// The value of an environment variable, "" when it is not set.
std::string Variable(const GetEnv& getenv, const char* name);

} // namespace quarnel::cli
