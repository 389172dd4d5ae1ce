// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database of a command (see database.h).
#include "database.h"

#include "parser.h"

namespace quarnel::cli {

std::optional<DatabasePlace> ChooseDatabase(const Invocation& invocation, CommandIo& io, int* status) {
    const auto option = invocation.Get<std::string>(DbOption().name);
    // Null stands for no --db. The pointer is into option, which therefore has to outlive the
    // call.
    const DatabaseSearch search = FindDatabase(option ? option->c_str() : nullptr, io.databases);
    switch (search.outcome) {
    case DatabaseSearchOutcome::Found: return search.database;
    case DatabaseSearchOutcome::NoneThere:
        *status = Fail(io, kExitFailure,
                       "no database found (looked for " + DisplayPlaces(search.looked) +
                           "; name one with --db FILE or QUARNEL_DB)");
        break;
    case DatabaseSearchOutcome::OutOfMemory:
        *status = Fail(io, kExitFailure, "no memory left to look for the database");
        break;
    }
    return std::nullopt;
}

const char* DescribeSource(DatabaseSource source) {
    switch (source) {
    case DatabaseSource::Option: return "--db";
    case DatabaseSource::Environment: return "QUARNEL_DB";
    case DatabaseSource::CurrentDirectory: return "the current directory";
    case DatabaseSource::UserFolder: return "the user's folder";
    case DatabaseSource::SystemFolder: return "the system's folder";
    }
    // With no default in the switch, a compiler can warn when a new DatabaseSource has no text
    // here.
    return "";
}

// A file a.dat named by the environment gives "cannot open database 'a.dat' (from QUARNEL_DB): "
// and the reason, as the user did not type that name on the command line.
std::string CannotOpenDatabase(const DatabasePlace& db, LocatorError reason) {
    return "cannot open database '" + db.file + "'" +
           (db.source == DatabaseSource::Environment ? " (from QUARNEL_DB)" : "") + ": " + LocatorErrorText(reason);
}

bool OpenDatabase(const Invocation& invocation, CommandIo& io, CIpLocator& locator, int* status, DatabaseUse use) {
    const DatabasePlace& db = *invocation.database;
    if (use == DatabaseUse::LongLived ? locator.OpenCopy(db.file.c_str()) : locator.Open(db.file.c_str())) {
        return true;
    }
    *status = Fail(io, kExitFailure, CannotOpenDatabase(db, locator.GetLastError()));
    return false;
}

} // namespace quarnel::cli
