// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The usage lines and the --help texts, made from the commands' declarations.
#include "help.h"

#include "parser.h"

#include <algorithm>
#include <sstream>

namespace quarnel::cli {
namespace {

// Turns command declarations into strings that the caller prints; nothing here writes to a stream
// or keeps state between calls. LongText and PositionalText format one item, UsageLine joins such
// items on a single line, and Rows sets names beside help that Wrap breaks at kWidth. CommandHelp
// and ProgramHelp assemble their sections from these pieces and share SearchText, the part that
// reads the database places from io.
constexpr std::size_t kWidth = 80;

// Characters, not bytes: UTF-8 continuation bytes take no column.
std::size_t Columns(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text in lines of at most kWidth columns, the first after `first` (already
// written, `first` columns wide), the others indented by `indent` spaces.
std::string Wrap(const std::string& text, std::size_t first, std::size_t indent) {
    // Extraction by >> splits at whitespace, so line breaks and runs of spaces in the text
    // collapse to single spaces.
    std::istringstream words(text);
    std::string out;
    std::string word;
    std::size_t column = first;
    bool lineEmpty = true;
    while (words >> word) {
        // The 1 is the space before the word: at column 74 a word of 5 ends at exactly 80 and
        // stays, one of 6 moves down. A word wider than the line is never split; lineEmpty keeps
        // it from causing a second break.
        if (!lineEmpty && column + 1 + Columns(word) > kWidth) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += Columns(word);
        lineEmpty = false;
    }
    // Ends with a line break even for empty text, so callers add none.
    return out + '\n';
}

// An option as a usage line shows it: its long name and its value.
std::string LongText(const OptionDecl& option) {
    const std::string value = ValueText(option);
    return "--" + std::string(option.name) + (value.empty() ? "" : " " + value);
}

std::string PositionalText(const PositionalDecl& p) {
    const std::string name = std::string(p.name) + (p.repeats ? "..." : "");
    // The dots stay inside the brackets, as in [NAME...], while UsageLine puts a repeated option's
    // dots after its bracket.
    return p.optional ? "[" + name + "]" : name;
}

// Rows of a two-column list: "  NAME  help", the help wrapped beside the names.
std::string Rows(const std::vector<std::pair<std::string, std::string>>& rows) {
    // A name too long for the column stands on a line of its own.
    constexpr std::size_t kMostColumns = 22;
    // Only names that fit the limit set the width, so one long name does not push all the help to
    // the right. If none fits, width stays 0 and the help starts at column 4.
    std::size_t width = 0;
    for (const auto& [name, help] : rows) {
        if (Columns(name) <= kMostColumns) {
            width = std::max(width, Columns(name));
        }
    }
    std::string out;
    for (const auto& [name, help] : rows) {
        out += "  " + name;
        std::size_t column = 2 + Columns(name);
        // True just for names over kMostColumns, since width is at least as large as any other
        // name.
        if (Columns(name) > width) {
            out += '\n' + std::string(width + 4, ' ');
        } else {
            // Cannot wrap below zero: column is at most width + 2 here, which leaves two spaces or
            // more. With width 10, a name of 6 gives column 8 and 6 spaces, so its help starts at
            // column 14.
            out += std::string(width + 4 - column, ' ');
        }
        out += Wrap(help, width + 4, width + 4);
    }
    return out;
}

std::string SearchText(const CommandIo& io) {
    std::string out = "without --db, the database is $QUARNEL_DB";
    // The value is dereferenced only when it is set.
    out += io.databases.environment ? " (now '" + ShownName(*io.databases.environment) + "')" : " (now not set)";
    out += ", else the first of:\n";
    for (const auto& place : io.databases.files) {
        out += "  " + DisplayPlace(place) + '\n';
    }
    return out;
}

} // namespace

std::string OptionText(const OptionDecl& option) {
    // The braces build the string from four characters, such as "-j, "; a zero shortName means
    // there is no short form and adds nothing.
    const std::string shortName = option.shortName ? std::string{'-', option.shortName, ',', ' '} : "";
    return shortName + LongText(option);
}

std::string UsageLine(const Command& command) {
    std::string line;
    for (const auto& option : OptionsOf(command)) {
        // The separator depends on whether line is still empty, so the result has no leading space
        // and callers put their own before it.
        line += (line.empty() ? "[" : " [") + LongText(option) + "]" + (option.repeats ? "..." : "");
    }
    for (const auto& p : command.positionals) {
        line += (line.empty() ? "" : " ") + PositionalText(p);
    }
    return line;
}

std::string CommandHelp(const Command& command, const CommandIo& io) {
    std::string out = "usage: quarnel-cli " + std::string(command.name) + " " + UsageLine(command) + "\n";
    out += Wrap(command.description, 0, 0);
    if (!command.positionals.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& p : command.positionals) {
            // Optional arguments get no brackets here, unlike in the usage line.
            rows.emplace_back(std::string(p.name) + (p.repeats ? "..." : ""), p.help);
        }
        out += "\narguments:\n" + Rows(rows);
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& option : OptionsOf(command)) {
        std::string help = option.help;
        // defaultText may be null, which must not reach std::string. It joins the help before Rows
        // runs, so it wraps with it.
        if (option.defaultText) {
            help += " (default: " + std::string(option.defaultText) + ")";
        }
        rows.emplace_back(OptionText(option), help);
    }
    // Added by hand so that the help option is listed last.
    rows.emplace_back(OptionText(HelpOption()), HelpOption().help);
    out += "\noptions:\n" + Rows(rows);
    if (command.opensDatabase) {
        out += "\n" + SearchText(io);
    }
    return out;
}

std::string ProgramHelp(const CommandIo& io) {
    std::string alone;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& option : ProgramOptions()) {
        alone += (alone.empty() ? "" : " | ") + LongText(option);
        rows.emplace_back(OptionText(option), option.help);
    }
    std::string out = "usage: quarnel-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
                      "       quarnel-cli " +
                      alone +
                      "\n"
                      "Tells where IPv4 addresses are located, from an IP-to-location database (qqwry.dat).\n\n"
                      "commands:\n";
    for (const Command* c : Commands()) {
        // Usage and summary bypass Wrap, so their length is not limited to kWidth.
        out += "  " + std::string(c->name) + " " + UsageLine(*c) + "\n      " + c->summary + '\n';
    }
    out += "\noptions (also after a command):\n" + Rows(rows);
    out += "\n'quarnel-cli COMMAND --help' tells what a command does and every option it takes.\n\n";
    out += SearchText(io);
    out += "\nexit status:\n";
    for (const auto& s : ExitStatuses()) {
        out += "  " + std::to_string(s.status) + "  " + s.meaning + '\n';
    }
    return out;
}

} // namespace quarnel::cli
