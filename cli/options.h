// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The parts of a command line that several commands share: the declarations of --db and
// --encoding, the encoding of the texts written, and the database a command reads.
#pragma once

#include "command.h"
#include "ip_locator.h"

#include <string>

namespace quarnel::cli {

// The declarations every command that opens a database or writes texts takes.
const OptionDecl& DbOption();
OptionDecl EncodingOptionFor(EncodingDefault fallback);

// The names that a value of an Encoding option may take for each choice ("gbk": also
// GBK and cp936; "utf-8": also utf8 and UTF-8). The choice, or nothing.
std::optional<Encoding> ParseEncodingName(const std::string& value);
const char* EncodingName(Encoding encoding);

// What stands for an option's value in usage lines: the choices of an Encoding joined by
// '|', else its value name ("" for a flag).
std::string ValueText(const OptionDecl& option);

// A location text (code page 936 bytes) in the chosen encoding.
std::string EncodeText(const std::string& cp936, Encoding encoding);

// How a place of the search is shown: "./qqwry.dat" for the current directory.
std::string DisplayPlace(const DatabasePlace& place);
// "the user's folder" and so on, for info.
const char* DescribeSource(DatabaseSource source);

// The database of an invocation: --db, QUARNEL_DB, then the first of the places where a
// file (or anything else) of that name is there; a file that is there but cannot be
// opened is reported, not passed over. None found: *error names every place looked at.
std::optional<DatabaseChoice> ChooseDatabase(const Invocation& invocation, const DatabasePlaces& places,
                                             std::string* error);

// "cannot open database 'FILE': REASON", the message of every command whose database
// does not open ("(from QUARNEL_DB)" after the name when it came from there).
std::string CannotOpenDatabase(const DatabaseChoice& db, LocatorError reason);

// Opens the invocation's database; when it does not open, writes the message and returns
// false with *status set to the exit status.
bool OpenDatabase(const Invocation& invocation, CommandIo& io, CIpLocator& locator, int* status);

} // namespace quarnel::cli
