// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database of a command that reads one: --db, else the database search
// (database_search.h) over the places of its CommandIo; the messages when none is found
// or it does not open.
#pragma once

#include "command.h"
#include "database_search.h"
#include "ip_locator.h"

#include <optional>
#include <string>

namespace quarnel::cli {

// The database of an invocation: --db, QUARNEL_DB, then the first of the places where a
// file (or anything else) of that name is there. None found: writes the message that
// names every place looked at and returns nothing with *status set.
std::optional<DatabasePlace> ChooseDatabase(const Invocation& invocation, CommandIo& io, int* status);

// "--db", "the user's folder" and so on, for info.
const char* DescribeSource(DatabaseSource source);

// "cannot open database 'FILE': REASON", the message of every command whose database
// does not open ("(from QUARNEL_DB)" after the name when it came from there).
std::string CannotOpenDatabase(const DatabasePlace& db, LocatorError reason);

// How long a command reads its database: briefly (info, dump, a lookup of its arguments),
// mapped; or as long as its input lasts (filter, batch, a lookup of standard input), as a
// copy that the file changing under it leaves as it was (CIpLocator::OpenCopy).
enum class DatabaseUse { Brief, LongLived };

// Opens the invocation's database; when it does not open, writes the message and returns
// false with *status set to the exit status.
bool OpenDatabase(const Invocation& invocation, CommandIo& io, CIpLocator& locator, int* status,
                  DatabaseUse use = DatabaseUse::Brief);

} // namespace quarnel::cli
