// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: what the service makes of a request between the HTTP library and the
// reader. The first byte chooses a GET of /v1/lookup/ with the rest as the path, or a
// POST of the rest as the body. A path is checked against a plain percent-decoding and
// the address rules (200 with one line for an address, 400 otherwise); a body against a
// plain split into lines, each answered alone by the reader without the grouped lookup,
// which must give the very same lines.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "db_assembler.h"
#include "routes.h"
#include "utf8.h"

#include <string>
#include <string_view>

namespace quarnel::fuzz {
namespace {

// A database of 300 ranges, enough for the fast search that a service builds.
const service::Database& FuzzDatabase() {
    static const test::Bytes bytes = [] {
        std::vector<test::Range> ranges;
        for (std::uint32_t i = 0; i < 300; ++i) {
            ranges.push_back({test::Ip(1 + i / 100, i % 100, 0, 0), test::Ip(1 + i / 100, i % 100, 127, 255),
                              "\xD6\xD0\xB9\xFA" + std::to_string(i), i % 3 ? "area" : ""});
        }
        return test::InlineDb(ranges);
    }();
    static const std::shared_ptr<const service::Database> db =
        service::DatabaseInMemory(bytes.data(), bytes.size(), "fuzz.dat");
    return *db;
}

QUARNEL_FUZZ_NO_COVERAGE int Hex(char c) {
    const std::string_view digits = "0123456789abcdef";
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = digits.find(lower);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Percent-decoding read plainly; false at a '%' without two hex digits after it.
QUARNEL_FUZZ_NO_COVERAGE bool PlainDecode(std::string_view text, std::string* out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (text.size() - i < 3) {
                return false;
            }
            if (Hex(text[i + 1]) < 0 || Hex(text[i + 2]) < 0) {
                return false;
            }
            *out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            *out += text[i];
        }
    }
    return true;
}

QUARNEL_FUZZ_NO_COVERAGE bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t invalid = 1;
        const int length = Utf8SequenceLength(text.substr(i), &invalid);
        if (length <= 0) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

void FuzzPath(std::string_view path, service::ReplyScratch& scratch) {
    const service::Reply reply =
        service::Route(service::Method::Get, "/v1/lookup/" + std::string(path), "", FuzzDatabase(), scratch);
    std::string decoded;
    const bool decodes = PlainDecode(path.substr(0, path.find('?')), &decoded);
    std::uint32_t number = 0;
    const bool address = decodes && decoded.find('\0') == std::string::npos && !decoded.empty() &&
                         ParseAddressText(decoded.c_str(), &number);
    QUARNEL_FUZZ_CHECK(reply.status == (address ? 200u : 400u), "a path is answered 200 just when it is an address");
    QUARNEL_FUZZ_CHECK(!reply.body.empty() && reply.body.find('\n') == reply.body.size() - 1, "an answer is one line");
    QUARNEL_FUZZ_CHECK(ValidUtf8(reply.body), "an answer is UTF-8");
    if (address) {
        LocationParts parts;
        GetLocationParts(FuzzDatabase().locator, decoded.c_str(), &parts);
        AnswerTails tails(AnswerTails::Form::Json);
        std::string expected;
        AppendLookupJson(&expected, decoded, tails, LocationView::Of(parts));
        QUARNEL_FUZZ_CHECK(reply.body == expected, "a lookup answers as the reader does");
    }
}

void FuzzBody(std::string_view body, service::ReplyScratch& scratch) {
    const service::Reply reply = service::Route(service::Method::Post, "/v1/lookup", body, FuzzDatabase(), scratch);
    // The lines read plainly: LF ends them, a CR before it goes, empty ones are skipped.
    std::string expected;
    std::size_t lines = 0;
    AnswerTails tails(AnswerTails::Form::Json);
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string_view line = body.substr(start, end - start);
        start = end + 1;
        ++lines;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        const std::string text = line.find('\0') == std::string_view::npos ? std::string(line) : std::string();
        LocationParts parts;
        GetLocationParts(FuzzDatabase().locator, text.c_str(), &parts);
        AppendLookupJson(&expected, line, tails, LocationView::Of(parts));
    }
    if (lines > service::kMaxBodyLines || body.size() > service::kMaxBodyBytes) {
        QUARNEL_FUZZ_CHECK(reply.status == 413, "a body over the limits gets 413");
        return;
    }
    QUARNEL_FUZZ_CHECK(reply.status == 200, "a body within the limits gets 200");
    QUARNEL_FUZZ_CHECK(reply.body == expected, "every line is answered as the reader answers it alone");
    QUARNEL_FUZZ_CHECK(ValidUtf8(reply.body), "the answers are UTF-8");
}

} // namespace

int FuzzServiceRequest(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static service::ReplyScratch scratch;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        FuzzPath(rest, scratch);
    } else {
        FuzzBody(rest, scratch);
    }
    return 0;
}

} // namespace quarnel::fuzz
