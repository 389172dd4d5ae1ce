// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The option parser that every command's declaration drives (see parser.h).
#include "parser.h"

#include "database.h"

#include <cstdlib>
#include <map>
#include <utility>

namespace quarnel::cli {
namespace {

// Turns a command's declaration and its raw arguments into an Invocation with typed values.
// ParseCommand first sorts the arguments into positionals and option texts held as Given, then has
// ReadValue check each text by its kind, settles the encoding, counts the positionals and chooses
// the database last, so a mistyped command line is reported before any database is looked for.
// OptionsOf supplies the list that decides which names are known.
constexpr const char* kEncodings[] = {"gbk", "utf-8"};

const OptionDecl kDb{
    .name = "db",
    .valueName = "FILE",
    .kind = ValueKind::File,
    .help = "the database file to read",
    .defaultText = "$QUARNEL_DB, else the first qqwry.dat found in the places below",
};

// The order matters: HelpOption and VersionOption take these by index. OptionsOf does not add
// them, so ParseCommand calls "-h" unknown unless the command declares it.
constexpr OptionDecl kProgramOptions[] = {
    {.name = "help", .shortName = 'h', .help = "show this help"},
    {.name = "version", .shortName = 'V', .help = "show the version"},
};

// An option as the command line gave it: its value's text and how it was spelled
// ("--jobs", "-j"), for the message when the value does not fit.
struct Given {
    std::string text;
    std::string spelled;
};

// One option's value checked against its declaration and read as its kind's type; or
// nothing with *error set.
std::optional<OptionValue> ReadValue(const OptionDecl& option, const Given& given, std::string* error) {
    const std::string& value = given.text;
    switch (option.kind) {
    case ValueKind::None: return std::monostate{};
    case ValueKind::File:
    case ValueKind::Text: return value;
    case ValueKind::Choice: {
        std::string choices;
        for (std::size_t i = 0; i < option.choices.size(); ++i) {
            if (value == option.choices[i]) {
                return value;
            }
            // Three choices give "a, b or c". The list is complete only when none matched, which
            // is when the message needs it.
            choices += (i == 0 ? "" : i + 1 == option.choices.size() ? " or " : ", ") + std::string(option.choices[i]);
        }
        *error = "option '" + given.spelled + "' takes " + choices + ", not '" + value + "'";
        return std::nullopt;
    }
    case ValueKind::Encoding: {
        const auto encoding = ParseEncodingName(value);
        for (const char* choice : option.choices) {
            // Compares the canonical name, not the text typed, so "cp936" passes as "gbk", while
            // an encoding the declaration leaves out is refused.
            if (encoding && EncodingName(*encoding) == std::string_view(choice)) {
                return *encoding;
            }
        }
        std::string choices;
        for (std::size_t i = 0; i < option.choices.size(); ++i) {
            choices += (i == 0 ? "" : i + 1 == option.choices.size() ? " or " : ", ") + std::string(option.choices[i]);
        }
        *error = "unknown encoding '" + value + "' (use " + choices + ")";
        return std::nullopt;
    }
    case ValueKind::Number: {
        // Digits only: strtoul alone would take white space of any kind and a sign first.
        char* end = nullptr;
        const bool digits = !value.empty() && value[0] >= '0' && value[0] <= '9';
        // Without a leading digit strtoul is not called and end stays null, so the next test
        // checks digits before it reads *end. "12x" stops at the x and fails; a number too large
        // for unsigned long comes back as ULONG_MAX, above a maximum such as 256.
        const unsigned long n = digits ? std::strtoul(value.c_str(), &end, 10) : 0;
        if (!digits || *end != '\0' || n < option.minimum || n > option.maximum) {
            *error = "option '" + given.spelled + "' needs a number from " + std::to_string(option.minimum) + " to " +
                     std::to_string(option.maximum) + ", got '" + value + "'";
            return std::nullopt;
        }
        return static_cast<unsigned>(n);
    }
    }
    return std::nullopt;
}

// Only Locale depends on the environment, through io.localeUtf8. None shares its branch, but
// ParseCommand does not call this for None.
Encoding DefaultEncoding(EncodingDefault fallback, const CommandIo& io) {
    switch (fallback) {
    case EncodingDefault::Gbk: return Encoding::Gbk;
    case EncodingDefault::Utf8: return Encoding::Utf8;
    case EncodingDefault::Locale:
    case EncodingDefault::None: break;
    }
    return io.localeUtf8 ? Encoding::Utf8 : Encoding::Gbk;
}

} // namespace

const OptionDecl& DbOption() {
    return kDb;
}

OptionDecl EncodingOptionFor(EncodingDefault fallback) {
    // This text only describes the default; DefaultEncoding picks it from the same
    // EncodingDefault, so the two have to change together.
    const char* defaultText = fallback == EncodingDefault::Gbk
                                  ? "gbk, the bytes of the dialog's batch, whatever the locale"
                              : fallback == EncodingDefault::Utf8
                                  ? "utf-8, whatever the locale"
                                  : "gbk when the locale's character set is GBK (or GB2312 or GB18030), else utf-8";
    return OptionDecl{
        .name = "encoding",
        .valueName = "ENCODING",
        .kind = ValueKind::Encoding,
        .help = "the encoding of the location texts written: gbk writes the database's bytes as they are, "
                "utf-8 converts them",
        .defaultText = defaultText,
        .choices = kEncodings,
    };
}

const OptionDecl& HelpOption() {
    return kProgramOptions[0];
}

const OptionDecl& VersionOption() {
    return kProgramOptions[1];
}

std::span<const OptionDecl> ProgramOptions() {
    return kProgramOptions;
}

// The match is exact: "--help=x" and "-hV" do not count as the help option.
bool Names(const OptionDecl& option, std::string_view arg) {
    if (arg.size() == 2 && arg[0] == '-' && option.shortName != '\0') {
        return arg[1] == option.shortName;
    }
    return arg.size() > 2 && arg.substr(0, 2) == "--" && arg.substr(2) == option.name;
}

std::string ValueText(const OptionDecl& option) {
    if (option.kind == ValueKind::Encoding || option.kind == ValueKind::Choice) {
        std::string choices;
        for (const char* c : option.choices) {
            choices += (choices.empty() ? "" : "|") + std::string(c);
        }
        return choices;
    }
    return option.valueName ? option.valueName : "";
}

// ParseCommand checks the values in this order too, so a bad --encoding is reported before a bad
// option of the command's own.
std::vector<OptionDecl> OptionsOf(const Command& command) {
    std::vector<OptionDecl> options;
    if (command.opensDatabase) {
        options.push_back(kDb);
    }
    if (command.encoding != EncodingDefault::None) {
        options.push_back(EncodingOptionFor(command.encoding));
    }
    options.insert(options.end(), command.options.begin(), command.options.end());
    return options;
}

std::optional<Invocation> ParseCommand(const Command& command, const Args& args, CommandIo& io, int* status) {
    const std::vector<OptionDecl> options = OptionsOf(command);
    Invocation invocation;
    auto usage = [&](const std::string& message) {
        *status = Fail(io, kExitUsage, message);
        return std::nullopt;
    };

    // The options' texts as given, the last of an option repeated; read by their kinds
    // below.
    std::map<std::string, Given, std::less<>> given;
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are too short to be options and become positionals;
        // after "--" even "-x" does.
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            invocation.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        const OptionDecl* option = nullptr;
        std::string spelled;
        std::optional<std::string> attached; // "--name=VALUE", "-nVALUE"
        if (arg[1] != '-') {
            for (const auto& candidate : options) {
                if (candidate.shortName == arg[1]) {
                    option = &candidate;
                }
            }
            // Short flags cannot be joined: "-qv" is refused whole when q is a flag. For an option
            // that takes a value the rest is the value, so "-n5" gives "5".
            if (!option || (option->kind == ValueKind::None && arg.size() > 2)) {
                return usage("unknown option '" + arg + "'");
            }
            spelled = arg.substr(0, 2);
            if (arg.size() > 2) {
                attached = arg.substr(2);
            }
        } else {
            std::string name = arg.substr(2);
            if (auto eq = name.find('='); eq != std::string::npos) {
                // Copied before the name is cut at the first '=', so "--name=a=b" gives "a=b".
                // "--name=" attaches an empty text, which counts as a value and leaves the next
                // argument alone.
                attached = name.substr(eq + 1);
                name.resize(eq);
            }
            for (const auto& candidate : options) {
                if (name == candidate.name) {
                    option = &candidate;
                }
            }
            if (!option) {
                return usage("unknown option '--" + name + "'");
            }
            spelled = "--" + name;
        }
        if (option->kind == ValueKind::None) {
            if (attached) {
                return usage("option '" + spelled + "' takes no value");
            }
            given[option->name] = {"", spelled};
        } else if (attached) {
            given[option->name] = {*attached, spelled};
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so "--access-log -" works; ++i
            // keeps the loop from reading it again as an argument of its own.
            given[option->name] = {args[++i], spelled};
        } else {
            return usage("option '" + spelled + "' needs a value");
        }
        // given keeps just the last text under a name, so an option that repeats also collects its
        // texts here.
        if (option->repeats) {
            // Every value, as given (a repeating option takes a text or a path).
            invocation.repeated[option->name].push_back(given[option->name].text);
        }
    }

    // The values, in the order of the declarations.
    for (const auto& option : options) {
        // An option that was not given gets no entry in values, which leaves the default to
        // whoever reads it.
        const auto it = given.find(option.name);
        if (it == given.end()) {
            continue;
        }
        std::string error;
        auto value = ReadValue(option, it->second, &error);
        if (!value) {
            return usage(error);
        }
        invocation.values.emplace(option.name, std::move(*value));
    }
    if (command.encoding != EncodingDefault::None) {
        // Has to follow the loop above, which stores the value that Get looks up.
        invocation.encoding = invocation.Get<Encoding>("encoding").value_or(DefaultEncoding(command.encoding, io));
    }

    // One required and one optional positional accept one or two arguments; if either repeats,
    // only the lower limit of one remains.
    std::size_t least = 0;
    bool unbounded = false;
    for (const auto& p : command.positionals) {
        least += p.optional ? 0 : 1;
        unbounded = unbounded || p.repeats;
    }
    const std::size_t count = invocation.positionals.size();
    if (count < least || (!unbounded && count > command.positionals.size())) {
        return usage(command.positionalError);
    }

    if (command.opensDatabase) {
        // Needs the values filled in above, as --db is among them, and is handed status to set
        // when no database is found.
        invocation.database = ChooseDatabase(invocation, io, status);
        if (!invocation.database) {
            return std::nullopt;
        }
    }
    return invocation;
}

} // namespace quarnel::cli
