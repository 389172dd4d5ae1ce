// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The command table of quarnel-cli. Each command declares itself once: its name, what it
// does, its options, its positional arguments, whether it opens a database and the
// default of its --encoding. Parsing (parser.h), the usage line, every --help (help.h),
// the manual page and the shell completion (make_docs.cpp) come from these declarations.
// Streams are injected so that tests capture the exact bytes a command writes.
#pragma once

#include "database_search.h"
#include "encoding.h"
#include "ip_locator.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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

struct CommandIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool localeUtf8 = true;       // the default of --encoding follows the locale: utf-8 unless it is GBK's
    bool errIsTerminal = false;   // stderr is a terminal (batch progress by default)
    bool outIsTerminal = false;   // stdout is a terminal: database texts show every control character escaped
    bool outIsRegularFile = true; // the filter flushes at every line end when false
    // The system's error number of the first write to out that failed; 0 when it is not
    // known. RunCli asks it when out has failed.
    std::function<int()> outputError = nullptr;
    // The places of the database search: main() takes the process's
    // (ProcessDatabasePlaces), tests what they need.
    DatabasePlaces databases{std::nullopt, {{kDatabaseFileName, DatabaseSource::CurrentDirectory}}};
};

using Args = std::vector<std::string>;

// What an option's value is, for parsing it and for completing it in the shell.
enum class ValueKind {
    None,     // a flag
    File,     // a path, kept as a std::string
    Encoding, // one of the choices, or an alias of one: an Encoding
    Number,   // a decimal number from minimum to maximum: an unsigned
    Choice,   // exactly one of the choices: a std::string
    Text,     // any other text (a path into a file's data, an address, an origin): a std::string
};

// The fields in the order a declaration reads them; the few bytes of padding in a table of
// a few options are not worth a less readable order.
struct OptionDecl {                  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;                // without the leading "--"
    char shortName = '\0';           // the letter after a single '-', when it has one
    bool repeats = false;            // may be given more than once: Invocation::All has every value
    const char* valueName = nullptr; // shown after the name ("FILE", "N"); null for a flag
    ValueKind kind = ValueKind::None;
    const char* help = "";                  // what it does, one or two sentences
    const char* defaultText = nullptr;      // what holds without it; null when nothing needs saying
    std::span<const char* const> choices{}; // Encoding, Choice: the names offered, in this order
    unsigned minimum = 0;                   // Number: the range
    unsigned maximum = 0;
};

struct PositionalDecl {
    const char* name;                 // "INPUT", "ADDRESS"
    ValueKind kind = ValueKind::None; // File where a path goes, None otherwise
    const char* help = "";
    bool optional = false;
    bool repeats = false;
};

// The --encoding a command takes, by its default.
enum class EncodingDefault {
    None,   // no --encoding
    Locale, // gbk when the locale's character set is GBK's (code_page.h), else utf-8
    Gbk,
    Utf8,
};

// An option's value as the parser read it, by the option's kind: None a flag that was
// given, File, Choice and Text a std::string, Number an unsigned, Encoding an Encoding.
using OptionValue = std::variant<std::monostate, std::string, unsigned, Encoding>;

// A parsed command line: the values of the options given, the positionals, the encoding
// of the texts written and the database chosen (when the command has them).
struct Invocation {
    std::map<std::string, OptionValue, std::less<>> values; // by the option's name (the last, when repeated)
    std::map<std::string, Args, std::less<>> repeated;      // every value of a repeating option, in order
    Args positionals;
    Encoding encoding = Encoding::Utf8;
    std::optional<DatabasePlace> database;

    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    // The value of an option given, as its kind's type; nothing when it was not given.
    template <typename T> std::optional<T> Get(std::string_view name) const {
        const auto it = values.find(name);
        const T* value = it == values.end() ? nullptr : std::get_if<T>(&it->second);
        return value ? std::optional<T>(*value) : std::nullopt;
    }
    // Every value of a repeating option, in the order given; none when it was not given.
    Args All(std::string_view name) const {
        const auto it = repeated.find(name);
        return it == repeated.end() ? Args() : it->second;
    }
};

struct Command {
    const char* name;
    const char* summary;        // one line, for the list of commands
    const char* description;    // a paragraph, for COMMAND --help and the manual page
    bool opensDatabase = false; // takes --db, and the search when it is not given
    EncodingDefault encoding = EncodingDefault::None;
    std::span<const OptionDecl> options{}; // its own, after --db and --encoding
    std::span<const PositionalDecl> positionals{};
    const char* positionalError = ""; // the message when the positionals do not fit
    int (*execute)(const Invocation& invocation, CommandIo& io) = nullptr;
};

// Every command, in the order --help lists them.
std::span<const Command* const> Commands();

// Runs quarnel-cli with its arguments (without the program name).
int RunCli(const Args& args, CommandIo& io);

// Writes "quarnel-cli: MESSAGE" and a line end to err, with every control character of the
// message (a name from the command line or a file may hold one) as a visible escape, so
// that nothing a name holds breaks the line or acts on a terminal; returns status.
int Fail(CommandIo& io, int status, const std::string& message);
// The same, for a message that ends nothing.
void Tell(CommandIo& io, const std::string& message);
// "cannot write the output", with the system's reason when the error number is known.
std::string CannotWriteOutput(int error);
// How a database's texts are written to out (encoding.h): every control character
// escaped on a terminal, line breaks everywhere else.
Controls TextControls(const CommandIo& io);
// A name (of a file) in a line of output, with its control characters escaped.
std::string ShownName(const std::string& name);

// The commands, one file each.
extern const Command kLookupCommand;
extern const Command kInfoCommand;
extern const Command kBatchCommand;
extern const Command kFilterCommand;
extern const Command kBuildCommand;
extern const Command kDumpCommand;
extern const Command kVerifyCommand;
extern const Command kExportCommand;
extern const Command kServeCommand;

} // namespace quarnel::cli
