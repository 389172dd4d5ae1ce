// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The option parser that every command's declaration drives, and the options and the
// database search that the commands share.
#include "options.h"

#include "code_page.h"
#include "database_places.h"

#include <cstdlib>
#include <utility>

namespace quarnel::cli {
namespace {

// These spellings must match what EncodingName returns, because CheckValue compares the two as
// text, and ParseEncodingName must accept each of them. A name added here alone would be offered
// in the help and then refused.
constexpr const char* kEncodings[] = {"gbk", "utf-8"};

// The default text describes the order that ChooseDatabase follows, so a change to that order has
// to be made in both.
const OptionDecl kDb{"db", "FILE", ValueKind::File, "the database file to read",
                     "$QUARNEL_DB, else the first qqwry.dat found in the places below"};

// One option value checked against its declaration; the canonical value, or nothing
// with *error set.
std::optional<std::string> CheckValue(const OptionDecl& option, const std::string& value, std::string* error) {
    // Aliases are folded here: "cp936" parses to Gbk, whose name is "gbk", and that is what gets
    // stored. An encoding that parses but is not among the option's choices is refused like an
    // unknown one.
    if (option.kind == ValueKind::Encoding) {
        auto encoding = ParseEncodingName(value);
        for (const char* choice : option.choices) {
            // One side has to be a std::string: two const char* would be compared by address, not
            // by their letters.
            if (encoding && EncodingName(*encoding) == std::string(choice)) {
                return std::string(choice);
            }
        }
        std::string choices;
        for (std::size_t i = 0; i < option.choices.size(); ++i) {
            // The last name is joined with " or ", those between with a comma: two choices read
            // "gbk or utf-8", three would read "a, b or c".
            choices += (i == 0 ? "" : i + 1 == option.choices.size() ? " or " : ", ") + std::string(option.choices[i]);
        }
        *error = "unknown encoding '" + value + "' (use " + choices + ")";
        return std::nullopt;
    }
    if (option.kind == ValueKind::Number) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        // strtoul skips leading blanks and accepts a sign, turning "-1" into a huge number, so the
        // first character is tested as well. *end catches trailing text, as in "12x", and the
        // empty value is tested apart because it leaves *end at the terminator too.
        if (value.empty() || *end != '\0' || value[0] == '-' || value[0] == '+' || value[0] == ' ' ||
            n < option.minimum || n > option.maximum) {
            *error = "option '--" + std::string(option.name) + "' needs a number from " +
                     std::to_string(option.minimum) + " to " + std::to_string(option.maximum) + ", got '" + value + "'";
            return std::nullopt;
        }
        // Rewriting the number drops leading zeros: "007" is stored as "7".
        return std::to_string(n);
    }
    return value;
}

} // namespace

const OptionDecl& DbOption() {
    return kDb;
}

// Only the default text depends on the argument. It must agree with the fallback that ParseCommand
// applies for the same EncodingDefault.
OptionDecl EncodingOptionFor(EncodingDefault fallback) {
    const char* defaultText =
        fallback == EncodingDefault::Gbk    ? "gbk, the bytes of the dialog's batch, whatever the locale"
        : fallback == EncodingDefault::Utf8 ? "utf-8, whatever the locale"
                                            : "utf-8 when the locale's character set is UTF-8, else gbk";
    return OptionDecl{"encoding",
                      "ENCODING",
                      ValueKind::Encoding,
                      "the encoding of the location texts written: gbk writes the database's bytes as they are, "
                      "utf-8 converts them",
                      defaultText,
                      kEncodings};
}

std::optional<Encoding> ParseEncodingName(const std::string& value) {
    // Matching is exact, so a mixed spelling such as "Gbk" gives nothing.
    if (value == "gbk" || value == "GBK" || value == "cp936") {
        return Encoding::Gbk;
    }
    if (value == "utf-8" || value == "utf8" || value == "UTF-8") {
        return Encoding::Utf8;
    }
    return std::nullopt;
}

const char* EncodingName(Encoding encoding) {
    return encoding == Encoding::Gbk ? "gbk" : "utf-8";
}

// The encoding option shows its choices, "gbk|utf-8", in place of its value name. An option
// without a value name gives an empty text, which make_docs takes as the sign of a flag.
std::string ValueText(const OptionDecl& option) {
    if (option.kind == ValueKind::Encoding) {
        std::string choices;
        for (const char* c : option.choices) {
            choices += (choices.empty() ? "" : "|") + std::string(c);
        }
        return choices;
    }
    return option.valueName ? option.valueName : "";
}

std::string EncodeText(const std::string& cp936, Encoding encoding) {
    return encoding == Encoding::Gbk ? cp936 : Cp936ToUtf8(cp936);
}

// Shared options come first, then the command's own. ParseCommand checks values in this order and
// make_docs prints them in it, so reordering changes both the documentation and which error is
// told first.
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

// Works in stages: split the arguments, check the values, settle the encoding, count the
// positionals, choose the database. The first failure sets *status and returns nothing; on success
// *status is left untouched.
std::optional<Invocation> ParseCommand(const Command& command, const Args& args, CommandIo& io, int* status) {
    const std::vector<OptionDecl> options = OptionsOf(command);
    Invocation invocation;
    auto usage = [&](const std::string& message) {
        *status = Fail(io, kExitUsage, message);
        return std::nullopt;
    };

    // "--name VALUE", "--name=VALUE" and flags anywhere; "--" ends the options and "-"
    // is a positional.
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The size test makes "-" and an empty argument positionals. After "--" even "--json" is
        // one.
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            invocation.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg[1] != '-') {
            return usage("unknown option '" + arg + "'");
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Only the first '=' splits, so "--db=a=b.dat" names the file "a=b.dat". "--db=" gives an
        // empty value, which still counts as given.
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionDecl* option = nullptr;
        for (const auto& candidate : options) {
            // Names must match in full; an abbreviation such as "--enc" is unknown.
            if (name == candidate.name) {
                option = &candidate;
            }
        }
        if (!option) {
            return usage("unknown option '--" + name + "'");
        }
        if (option->kind == ValueKind::None) {
            if (inlineValue) {
                return usage("option '--" + name + "' takes no value");
            }
            // A flag is recorded by its key alone; the empty text is just a placeholder.
            invocation.values[name] = "";
        } else if (inlineValue) {
            invocation.values[name] = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so in "--db --json" the file is
            // "--json". Advancing i keeps it from being read again as an option.
            invocation.values[name] = args[++i];
        } else {
            return usage("option '--" + name + "' needs a value");
        }
        // values holds one entry per name, so a later use replaces an earlier one; repeated
        // collects them in the order given.
        if (option->repeats) {
            invocation.repeated[name].push_back(invocation.values[name]);
        }
    }

    // The values, in the order of the declarations.
    for (const auto& option : options) {
        auto it = invocation.values.find(option.name);
        if (it == invocation.values.end() || option.kind == ValueKind::None) {
            continue;
        }
        std::string error;
        auto value = CheckValue(option, it->second, &error);
        if (!value) {
            return usage(error);
        }
        // From here on the canonical form is what commands read, "gbk" even where "cp936" was
        // typed.
        it->second = *value;
    }
    if (command.encoding != EncodingDefault::None) {
        if (invocation.Has("encoding")) {
            // The dereference relies on the loop above having replaced the value with a name that
            // ParseEncodingName accepts.
            invocation.encoding = *ParseEncodingName(invocation.Get("encoding", ""));
        } else {
            // Without the option, the command's declaration decides, and the locale matters only
            // for EncodingDefault::Locale.
            invocation.encoding = command.encoding == EncodingDefault::Gbk    ? Encoding::Gbk
                                  : command.encoding == EncodingDefault::Utf8 ? Encoding::Utf8
                                  : io.localeUtf8                             ? Encoding::Utf8
                                                                              : Encoding::Gbk;
        }
    }

    // One required and one optional positional allow one or two arguments. A repeating one lifts
    // the upper limit: lookup's ADDRESS, optional and repeating, accepts any count.
    std::size_t least = 0;
    bool unbounded = false;
    for (const auto& p : command.positionals) {
        least += p.optional ? 0 : 1;
        unbounded = unbounded || p.repeats;
    }
    const std::size_t given = invocation.positionals.size();
    if (given < least || (!unbounded && given > command.positionals.size())) {
        return usage(command.positionalError);
    }

    // Choosing comes last, so a mistake in the arguments is told before a missing database.
    // Finding none is a failure, not a usage error.
    if (command.opensDatabase) {
        std::string error;
        invocation.database = ChooseDatabase(invocation, io.databases, &error);
        if (!invocation.database) {
            *status = Fail(io, kExitFailure, error);
            return std::nullopt;
        }
    }
    return invocation;
}

std::string DisplayPlace(const DatabasePlace& place) {
    if (place.source != DatabaseSource::CurrentDirectory) {
        return place.file;
    }
    return DisplayPlaceInCurrentDirectory(place.file);
}

const char* DescribeSource(DatabaseSource source) {
    switch (source) {
    case DatabaseSource::Option: return "--db";
    case DatabaseSource::Environment: return "QUARNEL_DB";
    case DatabaseSource::CurrentDirectory: return "the current directory";
    case DatabaseSource::UserFolder: return "the user's folder";
    case DatabaseSource::SystemFolder: return "the system's folder";
    }
    // Reached only by a value outside the cases above. With no default case, a compiler that warns
    // about unhandled enumerators can point here when a source is added.
    return "";
}

// The option wins over the environment, and the environment over the listed places. Only the
// listed places are tested for existence: a wrong name in --db or QUARNEL_DB is returned as it is
// and does not fall through to another database.
std::optional<DatabaseChoice> ChooseDatabase(const Invocation& invocation, const DatabasePlaces& places,
                                             std::string* error) {
    if (invocation.Has("db")) {
        return DatabaseChoice{invocation.Get("db", ""), DatabaseSource::Option};
    }
    if (places.environment) {
        return DatabaseChoice{*places.environment, DatabaseSource::Environment};
    }
    std::string looked;
    for (const auto& place : places.files) {
        if (PlaceIsThere(place.file)) {
            return DatabaseChoice{place.file, place.source};
        }
        looked += (looked.empty() ? "" : ", ") + DisplayPlace(place);
    }
    *error = "no database found (looked for " + looked + "; name one with --db FILE or QUARNEL_DB)";
    return std::nullopt;
}

std::string CannotOpenDatabase(const DatabaseChoice& db, LocatorError reason) {
    // The variable is named in the message because the path was not typed on the command line, and
    // the user may not know where it came from.
    return "cannot open database '" + db.file + "'" +
           (db.source == DatabaseSource::Environment ? " (from QUARNEL_DB)" : "") + ": " + LocatorErrorText(reason);
}

bool OpenDatabase(const Invocation& invocation, CommandIo& io, CIpLocator& locator, int* status) {
    // Needs an invocation whose database is set, as ParseCommand leaves it for commands declared
    // with opensDatabase; dereferencing an empty optional is undefined.
    const DatabaseChoice& db = *invocation.database;
    if (locator.Open(db.file.c_str())) {
        return true;
    }
    *status = Fail(io, kExitFailure, CannotOpenDatabase(db, locator.GetLastError()));
    return false;
}

} // namespace quarnel::cli
