// A small option parser shared by the commands: "--name VALUE", "--name=VALUE" and
// flags, then positional arguments ("--" ends the options; "-" is a positional).
#pragma once

#include "command.h"
#include "ip_locator.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace quarnel::cli {

struct OptionSpec {
    const char* name; // without the leading "--"
    bool takesValue;
};

struct ParsedArgs {
    std::map<std::string, std::string> values; // option name -> value ("" for a flag)
    Args positionals;
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback) const {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
};

// Parses args; on a usage error returns nothing and sets *error to a one-line message.
std::optional<ParsedArgs> ParseArgs(const Args& args, std::initializer_list<OptionSpec> specs, std::string* error);

enum class Encoding { Gbk, Utf8 };

// --encoding gbk|utf-8 (utf8 also accepted); without it the command's own default, or
// utf-8 when the locale is UTF-8 and gbk otherwise.
std::optional<Encoding> EncodingOption(const ParsedArgs& parsed, const CommandIo& io, std::string* error,
                                       std::optional<Encoding> fallback = std::nullopt);

// A location text (code page 936 bytes) in the chosen encoding.
std::string EncodeText(const std::string& cp936, Encoding encoding);

// The options of the commands that read a database and write location texts: --db and
// --encoding (default from the locale). On a usage error writes it and returns nothing
// with *status set.
struct DbTextArgs {
    ParsedArgs parsed;
    Encoding encoding;
};
std::optional<DbTextArgs> ParseDbTextArgs(const Args& args, CommandIo& io, int* status);

// The database path: --db, or qqwry.dat in the current directory.
std::string DatabaseOption(const ParsedArgs& parsed);

// "cannot open database 'FILE': REASON", the message of every command whose database
// does not open.
std::string CannotOpenDatabase(const std::string& db, LocatorError reason);

// Opens the database of --db; when it does not open, writes the message and returns
// false with *status set to the exit status.
bool OpenDatabase(const ParsedArgs& parsed, CommandIo& io, CIpLocator& locator, int* status);

} // namespace quarnel::cli
