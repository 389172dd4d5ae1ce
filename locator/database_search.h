// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Where a program finds the database when it is not given one: the places come from the
// environment and from the folders that this build installs to, and the first place
// where a file of the database's name is there is the database. Every face that reads a
// database without being told which (the command line without --db, a library opened
// without a path) asks this one search.
//
// POSIX: QUARNEL_DB, then ./qqwry.dat, the user's folder ($XDG_DATA_HOME/quarnel/, by
// default ~/.local/share/quarnel/) and the system's (DATADIR/quarnel/ of the install
// prefix, e.g. /usr/share/quarnel/).
// Windows: QUARNEL_DB, then .\qqwry.dat, the user's folder (%LOCALAPPDATA%\Quarnel\) and
// the program's own folder, where the zip puts the database beside the program.
//
// Nothing here throws but std::bad_alloc, and FindDatabase catches that too (its outcome
// tells), so a C interface can call it as it stands.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarnel {

// How a database was found, in the order the search tries.
enum class DatabaseSource {
    Option,           // named by the caller (the command line's --db, a path given to open)
    Environment,      // QUARNEL_DB
    CurrentDirectory, // qqwry.dat in the current directory
    UserFolder,
    SystemFolder,
};

// A place of the search, and the database that the search found there.
struct DatabasePlace {
    std::string file; // the path opened: the bare database name for the current directory
    DatabaseSource source;
};

// The places of a search, as the environment gives them.
struct DatabasePlaces {
    std::optional<std::string> environment; // QUARNEL_DB, when set and not empty
    std::vector<DatabasePlace> files;       // the current directory's, the user's, the system's
};

using GetEnv = std::function<const char*(const char*)>;

// The places for an environment. systemFolder: the program's folder on Windows; on POSIX
// the installed one (SystemDatabaseFolder) when empty.
DatabasePlaces DatabasePlacesFrom(const GetEnv& getenv, const std::string& systemFolder);

// The places of this process: its environment and this build's folders.
DatabasePlaces ProcessDatabasePlaces();

enum class DatabaseSearchOutcome {
    Found,       // database is the file to open
    NoneThere,   // no place holds one: looked lists them all
    OutOfMemory, // the search could not be made
};

struct DatabaseSearch {
    DatabaseSearchOutcome outcome = DatabaseSearchOutcome::NoneThere;
    DatabasePlace database;            // when found: the path and how it was found
    std::vector<DatabasePlace> looked; // every place looked at, in order; the one found last

    bool Found() const { return outcome == DatabaseSearchOutcome::Found; }
};

// The database: the one given (when not null) as it is, else QUARNEL_DB as it is, else the
// first of the places where something of that name is there (a file, a link, a folder:
// opening it then tells what is wrong, rather than the search passing it over).
DatabaseSearch FindDatabase(const char* given, const DatabasePlaces& places) noexcept;
// The same over the places of this process (ProcessDatabasePlaces): what a library opened
// without a path asks.
DatabaseSearch FindDatabase(const char* given) noexcept;

// True unless nothing of that name is there.
bool PlaceIsThere(const std::string& file);

// How a place is shown to the user: ./qqwry.dat (.\qqwry.dat) for the current directory,
// else the path.
std::string DisplayPlace(const DatabasePlace& place);
// The places joined by ", ", as a message lists them.
std::string DisplayPlaces(std::span<const DatabasePlace> places);

// The folder the dialog is started in: the first of the user's and the system's folders
// that holds a qqwry.dat; empty when neither does.
std::string DialogFolder(const DatabasePlaces& places);

// The platform's part, one file of the pair (database_search_posix.cpp,
// database_search_win32.cpp):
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

} // namespace quarnel
