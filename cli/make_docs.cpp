// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// make_docs: a build-time tool that fills the manual page and the bash completion of
// quarnel-cli from the commands' declarations, so that neither can drift from what the
// parser accepts.
//
//     make_docs man TEMPLATE OUTPUT [NAME=VALUE...]
//     make_docs completion TEMPLATE OUTPUT
//
// A template holds markers of the form @NAME@ that are replaced: in a manual page
// @SYNOPSIS@, @COMMANDS@, @EXIT_STATUS@, @VERSION@, @SYSTEM_FOLDER@, @OPTION_HELP@ and
// @OPTION_VERSION@ (the program's options by their names, for the page's own prose) and
// those given as NAME=VALUE; in a completion @COMMANDS@, @PROGRAM_OPTIONS@, @OPTIONS@,
// @VALUES@ and @ARGUMENTS@. Every non-ASCII character of a manual page becomes a groff
// escape (\[uXXXX]), so the page is ASCII whatever the locale.
#include "command.h"
#include "database_search.h"
#include "parser.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#ifndef QUARNEL_VERSION
#define QUARNEL_VERSION "1.0.0.1"
#endif

using namespace quarnel::cli;

namespace {

// Text for a roff line: backslashes escaped, a '-' that begins an option or stands alone
// as a minus (so that it is typed as it shows and found by searches), and a line that
// would start with a control character guarded.
std::string Roff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char before = i == 0 ? ' ' : text[i - 1];
        const char after = i + 1 < text.size() ? text[i + 1] : ' ';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (before == ' ' || before == '-' || before == '\'' || before == '(' || before == '[' ||
                                before == '"' || after == '-')) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// Option and value names: every '-' a minus.
std::string RoffName(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

// UTF-8 to ASCII with \[uXXXX] for every other character.
std::string AsciiRoff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        unsigned code = c & (0x3Fu >> (length - 1));
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\[u%04X]", code);
        out += escape;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// An option's names for a .TP line: ".BR \-h ", " \-\-help", ".BI "\-\-db " FILE",
// ".BI "\-j " N ", \-\-jobs " N".
std::string OptionNames(const OptionDecl& option) {
    const std::string value = ValueText(option);
    const std::string longName = "\\-\\-" + RoffName(option.name);
    if (value.empty()) {
        return option.shortName ? ".BR \\-" + std::string(1, option.shortName) + " \", \" " + longName
                                : ".B " + longName;
    }
    const std::string shortName =
        option.shortName ? "\\-" + std::string(1, option.shortName) + " \" " + RoffName(value) + " \", " : "";
    return ".BI \"" + shortName + longName + " \" " + RoffName(value);
}

// One command's synopsis: .SY with an .OP per option and its arguments.
std::string Synopsis(const Command& command) {
    std::string out = ".SY \"quarnel\\-cli " + std::string(command.name) + "\"\n";
    for (const auto& option : OptionsOf(command)) {
        const std::string value = ValueText(option);
        out += ".OP \\-\\-" + RoffName(option.name) + (value.empty() ? "" : " " + RoffName(value)) + "\n";
    }
    for (const auto& p : command.positionals) {
        const std::string name = "\\fI" + RoffName(p.name) + "\\fR" + (p.repeats ? "\\&..." : "");
        out += (p.optional ? "[" + name + "]" : name) + "\n";
    }
    return out + ".YS\n";
}

// A help text as a sentence of the page: a capital first and a full stop last.
std::string Sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return Roff(text) + ".";
}

std::string CommandSections() {
    std::string out;
    for (const Command* c : quarnel::cli::Commands()) {
        out += ".SS \"" + std::string(c->name) + "\"\n" + Synopsis(*c) + ".PP\n" + Roff(c->description) + "\n";
        for (const auto& p : c->positionals) {
            out += ".TP\n.IR " + RoffName(p.name) + (p.repeats ? " ..." : "") + "\n" + Sentence(p.help) + "\n";
        }
        for (const auto& option : OptionsOf(*c)) {
            out += ".TP\n" + OptionNames(option) + "\n";
            std::string help = option.help;
            if (option.defaultText) {
                help += " (default: " + std::string(option.defaultText) + ")";
            }
            out += Sentence(help) + "\n";
        }
        out += ".TP\n" + OptionNames(HelpOption()) + "\nShow the command's options and arguments.\n";
    }
    return out;
}

std::string ExitStatusList() {
    std::string out;
    for (const auto& s : ExitStatuses()) {
        out += ".TP\n.B " + std::to_string(s.status) + "\n" + Sentence(s.meaning) + "\n";
    }
    return out;
}

// An option's names as the shell offers them: "--jobs -j".
std::string CompletionNames(const OptionDecl& option) {
    return "--" + std::string(option.name) + (option.shortName ? std::string(" -") + option.shortName : "");
}

std::string ProgramCompletionOptions() {
    std::string names;
    for (const auto& option : ProgramOptions()) {
        names += (names.empty() ? "" : " ") + CompletionNames(option);
    }
    return names;
}

// The completion's tables: a case branch per command, or per command and option.
std::string CompletionOptions() {
    std::string out;
    for (const Command* c : quarnel::cli::Commands()) {
        std::string names;
        for (const auto& option : OptionsOf(*c)) {
            names += CompletionNames(option) + " ";
        }
        out += "        " + std::string(c->name) + ") echo \"" + names + CompletionNames(HelpOption()) + "\" ;;\n";
    }
    return out;
}

std::string CompletionValues() {
    std::string out;
    for (const Command* c : quarnel::cli::Commands()) {
        for (const auto& option : OptionsOf(*c)) {
            std::string kind;
            switch (option.kind) {
            case ValueKind::None: continue;
            case ValueKind::File: kind = "file"; break;
            case ValueKind::Number: kind = "number"; break;
            case ValueKind::Text: kind = "text"; break;
            case ValueKind::Encoding:
            case ValueKind::Choice:
                kind = "choice";
                for (const char* choice : option.choices) {
                    kind += " " + std::string(choice);
                }
                break;
            }
            std::string names = "\"" + std::string(c->name) + " --" + option.name + "\"";
            if (option.shortName) {
                names += "|\"" + std::string(c->name) + " -" + option.shortName + "\"";
            }
            out.append("        ").append(names).append(") echo \"").append(kind).append("\" ;;\n");
        }
    }
    return out;
}

std::string CompletionArguments() {
    std::string out;
    for (const Command* c : quarnel::cli::Commands()) {
        bool files = false;
        for (const auto& p : c->positionals) {
            files = files || p.kind == ValueKind::File;
        }
        out += "        " + std::string(c->name) + ") echo " + (files ? "file" : "none") + " ;;\n";
    }
    return out;
}

std::string Fill(std::string text, const std::map<std::string, std::string>& markers) {
    for (const auto& [name, value] : markers) {
        const std::string marker = "@" + name + "@";
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: make_docs man|completion TEMPLATE OUTPUT [NAME=VALUE...]\n";
        return 2;
    }
    const std::string kind = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::cerr << "make_docs: cannot read '" << argv[2] << "'\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string result;
    if (kind == "man") {
        std::string synopsis;
        for (const Command* c : quarnel::cli::Commands()) {
            synopsis += Synopsis(*c);
        }
        std::map<std::string, std::string> markers{{"SYNOPSIS", synopsis},
                                                   {"COMMANDS", CommandSections()},
                                                   {"EXIT_STATUS", ExitStatusList()},
                                                   {"VERSION", QUARNEL_VERSION},
                                                   {"SYSTEM_FOLDER", RoffName(quarnel::SystemDatabaseFolder())}};
        for (const auto& option : ProgramOptions()) {
            std::string name = option.name;
            for (char& ch : name) {
                ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            }
            markers["OPTION_" + name] = OptionNames(option);
        }
        for (int i = 4; i < argc; ++i) {
            const std::string definition = argv[i];
            const auto eq = definition.find('=');
            if (eq == std::string::npos) {
                std::cerr << "make_docs: not NAME=VALUE: '" << definition << "'\n";
                return 2;
            }
            markers[definition.substr(0, eq)] = RoffName(definition.substr(eq + 1));
        }
        result = AsciiRoff(Fill(text.str(), markers));
    } else if (kind == "completion") {
        std::string names;
        for (const Command* c : quarnel::cli::Commands()) {
            names += (names.empty() ? "" : " ") + std::string(c->name);
        }
        result = Fill(text.str(), {{"COMMANDS", names},
                                   {"PROGRAM_OPTIONS", ProgramCompletionOptions()},
                                   {"OPTIONS", CompletionOptions()},
                                   {"VALUES", CompletionValues()},
                                   {"ARGUMENTS", CompletionArguments()}});
    } else {
        std::cerr << "make_docs: unknown kind '" << kind << "'\n";
        return 2;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << result;
    out.close();
    if (!out) {
        std::cerr << "make_docs: cannot write '" << argv[3] << "'\n";
        return 1;
    }
    return 0;
}
