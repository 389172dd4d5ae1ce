// Option parsing shared by the commands.
#include "options.h"

#include "code_page.h"

#include <utility>

namespace quarnel::cli {

std::optional<ParsedArgs> ParseArgs(const Args& args, std::initializer_list<OptionSpec> specs, std::string* error) {
    ParsedArgs parsed;
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg[1] != '-') {
            *error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionSpec* option = nullptr;
        for (const auto& candidate : specs) {
            if (name == candidate.name) {
                option = &candidate;
            }
        }
        if (!option) {
            *error = "unknown option '--" + name + "'";
            return std::nullopt;
        }
        if (!option->takesValue) {
            if (inlineValue) {
                *error = "option '--" + name + "' takes no value";
                return std::nullopt;
            }
            parsed.values[name] = "";
        } else if (inlineValue) {
            parsed.values[name] = *inlineValue;
        } else if (i + 1 < args.size()) {
            parsed.values[name] = args[++i];
        } else {
            *error = "option '--" + name + "' needs a value";
            return std::nullopt;
        }
    }
    return parsed;
}

std::optional<Encoding> EncodingOption(const ParsedArgs& parsed, const CommandIo& io, std::string* error,
                                       std::optional<Encoding> fallback) {
    if (!parsed.Has("encoding")) {
        return fallback ? *fallback : io.localeUtf8 ? Encoding::Utf8 : Encoding::Gbk;
    }
    const std::string value = parsed.Get("encoding", "");
    if (value == "gbk" || value == "GBK" || value == "cp936") {
        return Encoding::Gbk;
    }
    if (value == "utf-8" || value == "utf8" || value == "UTF-8") {
        return Encoding::Utf8;
    }
    *error = "unknown encoding '" + value + "' (use gbk or utf-8)";
    return std::nullopt;
}

std::string EncodeText(const std::string& cp936, Encoding encoding) {
    return encoding == Encoding::Gbk ? cp936 : Cp936ToUtf8(cp936);
}

std::optional<DbTextArgs> ParseDbTextArgs(const Args& args, CommandIo& io, int* status) {
    std::string error;
    auto parsed = ParseArgs(args, {{"db", true}, {"encoding", true}}, &error);
    std::optional<Encoding> encoding;
    if (parsed) {
        encoding = EncodingOption(*parsed, io, &error);
    }
    if (!parsed || !encoding) {
        *status = Fail(io, kExitUsage, error);
        return std::nullopt;
    }
    return DbTextArgs{std::move(*parsed), *encoding};
}

std::string DatabaseOption(const ParsedArgs& parsed) {
    return parsed.Get("db", "qqwry.dat");
}

std::string CannotOpenDatabase(const std::string& db, LocatorError reason) {
    return "cannot open database '" + db + "': " + LocatorErrorText(reason);
}

bool OpenDatabase(const ParsedArgs& parsed, CommandIo& io, CIpLocator& locator, int* status) {
    const std::string db = DatabaseOption(parsed);
    if (locator.Open(db.c_str())) {
        return true;
    }
    *status = Fail(io, kExitFailure, CannotOpenDatabase(db, locator.GetLastError()));
    return false;
}

} // namespace quarnel::cli
