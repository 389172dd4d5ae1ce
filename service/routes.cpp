// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The routes of the service (see routes.h).
#include "routes.h"

#include "grouped_lookup.h"
#include "json_text.h"

#include <algorithm>

namespace quarnel::service {
namespace {

// The two differ by the final slash: "/v1/lookup/" and whatever follows it is the GET route,
// "/v1/lookup" alone the POST route.
constexpr std::string_view kLookupPath = "/v1/lookup";
constexpr std::string_view kLookupPrefix = "/v1/lookup/";
constexpr char kGetHead[] = "GET, HEAD";

// Gives 0 to 15, or -1 for a character that is no hex digit; PercentDecode tests for the negative
// value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

Reply Error(unsigned status, std::string_view error) {
    Reply reply;
    reply.status = status;
    reply.body = ErrorBody(error);
    return reply;
}

// Reply keeps the pointer, not a copy of the text, so allow must outlive the reply; the callers
// pass literals or kGetHead.
Reply NotAllowed(const char* allow) {
    Reply reply = Error(405, "method not allowed");
    reply.allow = allow;
    return reply;
}

Reply LookupOne(std::string_view encoded, const Database& database, ReplyScratch& scratch) {
    std::string text;
    if (!PercentDecode(encoded, &text)) {
        Reply reply;
        reply.status = 400;
        // The address is echoed as it was sent, since a failed decode leaves only the part before
        // the bad escape in text.
        reply.body = "{\"error\":\"bad percent escape\",\"address\":" + JsonString(encoded) + "}\n";
        return reply;
    }
    const std::string address = AddressOfLine(text);
    std::uint32_t number = 0;
    // The parse only decides between 400 and a lookup: number is not used afterwards.
    if (address.empty() || !ParseAddressText(address.c_str(), &number)) {
        Reply reply;
        reply.status = 400;
        reply.body = "{\"error\":\"not an IPv4 address\",\"address\":" + JsonString(text) + "}\n";
        return reply;
    }
    // The grouped lookup of one: it answers as GetLocationParts does, and gives the UTF-8
    // form that the reader keeps of the text, so that the answer converts nothing.
    LocationLookup lookup;
    lookup.text = address.c_str();
    LookupLocations(database.locator, &lookup, 1, true);
    Reply reply;
    reply.lookups = 1;
    AppendLookupJson(&reply.body, text, scratch.tails, LocationView::Of(lookup));
    return reply;
}

Reply LookupLines(std::string_view body, const Database& database, ReplyScratch& scratch) {
    // The size is tested first, so the count runs over at most 1 MiB. Empty lines count towards
    // the limit although they are not looked up.
    if (body.size() > kMaxBodyBytes || BodyLineCount(body) > kMaxBodyLines) {
        return Error(413, "body too large: at most 1 MiB and 100000 lines");
    }
    std::vector<std::string_view> lines;
    ForEachBodyLine(body, [&](std::string_view line) { lines.push_back(line); });

    Reply reply;
    reply.contentType = kNdjsonType;
    reply.lookups = lines.size();
    reply.body.reserve(lines.size() * 128);
    // The grouped lookup, a group at a time, over the texts each line is looked up as.
    scratch.lookups.resize(kLookupGroupSize);
    scratch.texts.resize(kLookupGroupSize);
    for (std::size_t first = 0; first < lines.size(); first += kLookupGroupSize) {
        // The last group may be short, and entries from count on still hold an earlier group's or
        // request's values, so both the lookup and the output stop at count.
        const std::size_t count = std::min(kLookupGroupSize, lines.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            scratch.texts[i] = AddressOfLine(lines[first + i]);
            scratch.lookups[i].text = scratch.texts[i].c_str();
        }
        LookupLocations(database.locator, scratch.lookups.data(), count, true);
        for (std::size_t i = 0; i < count; ++i) {
            // The answer carries the line as the client sent it, not the text it was looked up as,
            // and answers keep the order of the lines.
            AppendLookupJson(&reply.body, lines[first + i], scratch.tails, LocationView::Of(scratch.lookups[i]));
        }
    }
    return reply;
}

std::string_view PathOf(std::string_view target) {
    // Without a '?' find gives npos and substr takes the whole target; "/metrics?x=1" becomes
    // "/metrics".
    return target.substr(0, target.find('?'));
}

Reply DatabaseReply(const Database& database) {
    Reply reply;
    reply.body = "{\"path\":" + JsonString(database.path) + ",\"entries\":" + std::to_string(database.entries) +
                 ",\"size\":" + std::to_string(database.size) +
                 ",\"version\":" + (database.version ? JsonString(*database.version) : std::string("null")) +
                 ",\"loaded_at\":\"" + database.loadedAt + "\"}\n";
    return reply;
}

} // namespace

bool PercentDecode(std::string_view text, std::string* out) {
    out->clear();
    out->reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: in "a%2" the '%' is at 1, 3 - 1 = 2 characters are
        // left, and the decode fails.
        if (text.size() - i < 3) {
            return false;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "%2E" gives 2 * 16 + 14 = 46, a '.'. The step over the digits means a decoded '%' is not
        // decoded again: "%252E" becomes "%2E".
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

std::size_t BodyLineCount(std::string_view body) {
    const auto ends = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    // A last line without LF adds one: "a\nb" gives 2, "a\n" gives 1, an empty body 0. The empty
    // test must come before back().
    return ends + (!body.empty() && body.back() != '\n' ? 1 : 0);
}

std::string ErrorBody(std::string_view error) {
    return "{\"error\":" + JsonString(error) + "}\n";
}

bool IsMetricsPath(std::string_view target) {
    return PathOf(target) == "/metrics";
}

// The path is chosen before the method, so an unknown path gets 404 whatever the method, and a
// known one with the wrong method 405. Paths are compared undecoded; only the address after the
// prefix is percent-decoded.
Reply Route(Method method, std::string_view target, std::string_view body, const Database& database,
            ReplyScratch& scratch) {
    const std::string_view path = PathOf(target);
    // HEAD gets the same reply as GET, body included: Session::Send needs its length for
    // Content-Length and then leaves the body out.
    const bool get = method == Method::Get || method == Method::Head;
    if (path.substr(0, kLookupPrefix.size()) == kLookupPrefix) {
        return get ? LookupOne(path.substr(kLookupPrefix.size()), database, scratch) : NotAllowed(kGetHead);
    }
    if (path == kLookupPath) {
        return method == Method::Post ? LookupLines(body, database, scratch) : NotAllowed("POST");
    }
    if (path == "/v1/database") {
        return get ? DatabaseReply(database) : NotAllowed(kGetHead);
    }
    if (path == "/healthz") {
        if (!get) {
            return NotAllowed(kGetHead);
        }
        Reply reply;
        reply.contentType = kTextType;
        reply.body = "ok\n";
        return reply;
    }
    if (path == "/metrics") {
        if (!get) {
            return NotAllowed(kGetHead);
        }
        // Status 200 with an empty body is what Session::Answer looks for, together with
        // IsMetricsPath, before it fills in the metrics text.
        Reply reply;
        reply.contentType = kMetricsType;
        return reply;
    }
    return Error(404, "not found");
}

} // namespace quarnel::service
