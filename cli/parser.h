// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The option parser that every command's declaration drives: the options it adds to a
// command's own (--db, --encoding), the program's own (-h/--help, -V/--version), and the
// parse of a command's arguments into an Invocation whose values have their types.
#pragma once

#include "command.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::cli {

// The declarations that a command takes when it opens a database or writes texts.
const OptionDecl& DbOption();
OptionDecl EncodingOptionFor(EncodingDefault fallback);

// The program's options, which stand before a command or after it (before a "--"):
// they show the help (the program's, or the command's) or the version instead of
// running anything.
const OptionDecl& HelpOption();
const OptionDecl& VersionOption();
std::span<const OptionDecl> ProgramOptions(); // the help's, then the version's

// True when the argument is the option by its long or its short name ("--help", "-h").
bool Names(const OptionDecl& option, std::string_view arg);

// Every option of a command as it parses them: --db, --encoding, then its own.
std::vector<OptionDecl> OptionsOf(const Command& command);

// What stands for an option's value in usage lines: the choices of an Encoding joined by
// '|', else its value name ("" for a flag).
std::string ValueText(const OptionDecl& option);

// Parses a command's arguments (after its name) into an invocation: options, values,
// the positionals and the database. Options may stand anywhere, as "--name VALUE",
// "--name=VALUE", "-n VALUE" or "-nVALUE"; "--" ends them and "-" is a positional. On an
// error writes it and returns nothing with *status set (2 for usage, 1 when no database
// is found).
std::optional<Invocation> ParseCommand(const Command& command, const Args& args, CommandIo& io, int* status);

} // namespace quarnel::cli
