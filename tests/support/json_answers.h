// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What `quarnel-cli lookup --json` answers for many addresses at once (run in process),
// as fields: the answer that every other face of a database is checked against.
#pragma once

#include "address_text.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

// ParseJsonAnswer fills this from one line of output. A text stays empty when its key is missing
// or its value is no string, such as null.
struct JsonAnswer {
    bool found = false;
    std::string country; // UTF-8; empty when not found
    std::string area;
    std::string location;
};

// The JSON string that starts at text[at] (its opening quote), unescaped; *at moves past it.
inline std::optional<std::string> JsonStringAt(std::string_view text, std::size_t* at) {
    // Any other value, such as null, gives nothing and leaves *at where it was.
    if (*at >= text.size() || text[*at] != '"') {
        return std::nullopt;
    }
    std::string out;
    // Appends one code point as UTF-8, in one to four bytes: 0x4E2D takes the three-byte branch
    // and becomes E4 B8 AD.
    auto utf8 = [&out](std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    auto hex4 = [&text](std::size_t from) { return std::stoul(std::string(text.substr(from, 4)), nullptr, 16); };
    for (std::size_t i = *at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            *at = i + 1;
            return out;
        }
        // Copies UTF-8 text byte by byte. No byte of a multi-byte character equals a quote or a
        // backslash, so neither test can split one.
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Steps onto the escaped character, so an escaped quote does not end the string. Quote,
        // backslash and slash stand for themselves and take the default case.
        const char e = text[++i];
        switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            std::uint32_t cp = static_cast<std::uint32_t>(hex4(i + 1));
            // Leaves i on the last hex digit; the loop's own step then moves past it.
            i += 4;
            // Characters above 0xFFFF come as two escapes, a high and a low surrogate. D83D and
            // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The further 6 skips the second
            // escape.
            if (cp >= 0xD800 && cp < 0xDC00 && text.substr(i + 1, 2) == "\\u") {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(hex4(i + 3)) - 0xDC00);
                i += 6;
            }
            utf8(cp);
            break;
        }
        default: out.push_back(e); break;
        }
    }
    // The text ended without a closing quote.
    return std::nullopt;
}

// The fields of one line of lookup --json.
inline JsonAnswer ParseJsonAnswer(std::string_view line) {
    JsonAnswer a;
    // A plain text search, so it relies on output without a space after the colon, as do the keys
    // below.
    a.found = line.find("\"found\":true") != std::string_view::npos;
    // A key cannot match inside a value, because quotes within a JSON string are written with a
    // backslash before them.
    for (auto [name, field] : {std::pair{"\"country\":", &a.country}, std::pair{"\"area\":", &a.area},
                               std::pair{"\"location\":", &a.location}}) {
        std::size_t at = line.find(name);
        if (at != std::string_view::npos) {
            at += std::string_view(name).size();
            if (auto s = JsonStringAt(line, &at)) {
                *field = *s;
            }
        }
    }
    return a;
}

// lookup --json of every address (numbers) on the database, in order.
inline std::vector<JsonAnswer> LookupJson(const std::string& db, const std::vector<std::uint32_t>& addresses) {
    std::string input;
    input.reserve(addresses.size() * 16);
    for (std::uint32_t address : addresses) {
        char dotted[16];
        FormatAddress(address, dotted);
        input.append(dotted).push_back('\n');
    }
    const CliResult r = RunCommand({"lookup", "--db", db, "--json"}, input);
    // EXPECT_EQ records a failure and goes on, here and for the count below, so the vector
    // returned may differ in length from addresses.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<JsonAnswer> answers;
    answers.reserve(addresses.size());
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        answers.push_back(ParseJsonAnswer(line));
    }
    EXPECT_EQ(answers.size(), addresses.size()) << "lookup --json answered another number of lines";
    return answers;
}

} // namespace quarnel::test
