// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The command table of quarnel-cli. Each command declares itself once: its name, what it
// does, its options, its positional arguments, whether it opens a database and the
// default of its --encoding. Parsing, the usage line, every --help, the manual page and
// the shell completion come from these declarations. Streams are injected so that tests
// capture the exact bytes a command writes.
#pragma once

#include "ip_locator.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarnel::cli {

// Exit statuses, documented in --help and in the manual page.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // a database cannot be opened, a run failed, problems found
inline constexpr int kExitUsage = 2;   // the command line itself is wrong

struct ExitStatus {
    int status;
    const char* meaning;
};
std::span<const ExitStatus> ExitStatuses();

// Where a database can come from when --db is not given, in the order they are tried.
enum class DatabaseSource { Option, Environment, CurrentDirectory, UserFolder, SystemFolder };

struct DatabasePlace {
    std::string file; // the path opened: kDatabaseFileName for the current directory
    DatabaseSource source;
};

// The places of the search, filled from the process's environment by main() (see
// database_places.h) and by tests as they need.
struct DatabasePlaces {
    std::optional<std::string> environment; // QUARNEL_DB, when set and not empty
    std::vector<DatabasePlace> files;       // the current directory's, the user's, the system's
};

struct CommandIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool localeUtf8 = true;       // the default of --encoding follows the locale
    bool errIsTerminal = false;   // stderr is a terminal (batch progress by default)
    bool outIsRegularFile = true; // the filter flushes at every line end when false
    DatabasePlaces databases{std::nullopt, {{kDatabaseFileName, DatabaseSource::CurrentDirectory}}};
};

using Args = std::vector<std::string>;

// What an option's value is, for checking it and for completing it in the shell.
enum class ValueKind {
    None,     // a flag
    File,     // a path
    Encoding, // one of the choices, or an alias of one
    Number,   // a decimal number from minimum to maximum
    Text,     // any other text (an address, an origin)
};

// The fields in the order a declaration reads, not the order that packs them best: the
// table is a few dozen entries.
struct OptionDecl {        // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;      // without the leading "--"
    const char* valueName; // shown after the name ("FILE", "N"); null for a flag
    ValueKind kind;
    const char* help;                       // what it does, one or two sentences
    const char* defaultText;                // what holds without it; null when nothing needs saying
    std::span<const char* const> choices{}; // Encoding: the names offered, in this order
    unsigned minimum = 0;                   // Number: the range
    unsigned maximum = 0;
    bool repeats = false; // may be given more than once; Invocation::All has every value
};

struct PositionalDecl {
    const char* name; // "INPUT", "ADDRESS"
    ValueKind kind;   // File where a path goes, None otherwise
    const char* help;
    bool optional = false;
    bool repeats = false;
};

// The --encoding a command takes, by its default.
enum class EncodingDefault {
    None,   // no --encoding
    Locale, // utf-8 when the locale's character set is UTF-8, else gbk
    Gbk,
    Utf8,
};

enum class Encoding { Gbk, Utf8 };

// The database a command reads, and where it was found.
struct DatabaseChoice {
    std::string file;
    DatabaseSource source;
};

// A parsed command line: the values of the options given ("" for a flag), the
// positionals, the encoding and the database chosen (when the command has them).
struct Invocation {
    std::map<std::string, std::string> values; // the last value of each option given
    std::map<std::string, Args> repeated;      // every value of a repeating option, in order
    Args positionals;
    Encoding encoding = Encoding::Utf8;
    std::optional<DatabaseChoice> database;

    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback) const {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    Args All(const std::string& name) const {
        auto it = repeated.find(name);
        return it == repeated.end() ? Args() : it->second;
    }
};

struct Command {
    const char* name;
    const char* summary;     // one line, for the list of commands
    const char* description; // a paragraph, for COMMAND --help and the manual page
    bool opensDatabase;      // takes --db, and the search when it is not given
    EncodingDefault encoding;
    std::span<const OptionDecl> options; // its own, after --db and --encoding
    std::span<const PositionalDecl> positionals;
    const char* positionalError; // the message when the positionals do not fit
    int (*execute)(const Invocation& invocation, CommandIo& io);
};

// Every command, in the order --help lists them.
std::span<const Command* const> Commands();

// Every option of a command as it parses them: --db, --encoding, then its own.
std::vector<OptionDecl> OptionsOf(const Command& command);

// Runs quarnel-cli with its arguments (without the program name).
int RunCli(const Args& args, CommandIo& io);

// Parses a command's arguments (after its name) into an invocation: options, values,
// the positionals and the database. On an error writes it and returns nothing with
// *status set (2 for usage, 1 when no database is found).
std::optional<Invocation> ParseCommand(const Command& command, const Args& args, CommandIo& io, int* status);

// Writes "quarnel-cli: MESSAGE" and a line end to err; returns status.
int Fail(CommandIo& io, int status, const std::string& message);

// The help texts, from the declarations.
std::string UsageLine(const Command& command); // after "quarnel-cli NAME "
std::string CommandHelp(const Command& command, const CommandIo& io);
std::string ProgramHelp(const CommandIo& io);

// The commands, one file each.
extern const Command kLookupCommand;
extern const Command kInfoCommand;
extern const Command kBatchCommand;
extern const Command kFilterCommand;
extern const Command kBuildCommand;
extern const Command kDumpCommand;
extern const Command kVerifyCommand;
extern const Command kServeCommand;

} // namespace quarnel::cli
