// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What the service answers, apart from HTTP itself: a request's method, target and body
// in, the status, the headers that depend on the route and the body out. Everything
// that lies between the HTTP library and the reader is here (the routes, the decoding
// of the path, the lines of a POST body, the limits on them), so that tests and the fuzz
// target reach it without a socket.
#pragma once

#include "database.h"
#include "lookup_json.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::service {

// A POST body holds at most this many bytes and lines.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxBodyLines = 100000;

inline constexpr char kJsonType[] = "application/json; charset=utf-8";
inline constexpr char kNdjsonType[] = "application/x-ndjson";
inline constexpr char kTextType[] = "text/plain; charset=utf-8";
inline constexpr char kMetricsType[] = "text/plain; version=0.0.4; charset=utf-8";

enum class Method { Get, Head, Post, Other };

struct Reply {
    unsigned status = 200;
    const char* contentType = kJsonType;
    std::string body;
    const char* allow = nullptr; // the Allow header of a 405
    std::size_t lookups = 0;     // addresses looked up for it
};

// Per thread: the converted texts of the answers (lookup_json.h), and the room of the
// grouped lookup, kept between requests.
struct ReplyScratch {
    AnswerTails tails{AnswerTails::Form::Json};
    std::vector<LocationLookup> lookups;
    std::vector<std::string> texts;
};

// Percent-decodes text into *out; false when a '%' is not followed by two hex digits.
bool PercentDecode(std::string_view text, std::string* out);

// The lines of a POST body, counted as ForEachBodyLine reads them (empty ones included).
std::size_t BodyLineCount(std::string_view body);

// Calls line(text) for every line of a POST body, as lookup reads standard input: a
// line ends at LF, a CR before it is dropped, a last line without LF is a line, empty
// lines are passed over.
template <typename Line> void ForEachBodyLine(std::string_view body, Line&& line) {
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        std::string_view text = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (!text.empty()) {
            line(text);
        }
    }
}

// The reply of the routes to a request with that method and target (the path, and a
// query that is ignored). The metrics route's body is made by the caller, which knows
// them: here it only gets its status and type.
Reply Route(Method method, std::string_view target, std::string_view body, const Database& database,
            ReplyScratch& scratch);

// The body of an error reply: {"error":TEXT} and a line end.
std::string ErrorBody(std::string_view error);

// True when the target's path is the metrics route.
bool IsMetricsPath(std::string_view target);

} // namespace quarnel::service
