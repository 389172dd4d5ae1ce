// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The head of an answer (see response.h).
#include "response.h"

#include <boost/beast/http.hpp>

#include <charconv>

namespace quarnel::service {
namespace {

void AppendNumber(std::string* out, std::size_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out->append(digits, static_cast<std::size_t>(end - digits));
}

void AppendField(std::string* out, std::string_view name, std::string_view value) {
    out->append(name);
    out->append(": ");
    out->append(value);
    out->append("\r\n");
}

} // namespace

void AppendResponseHead(std::string* out, const ResponseHead& head) {
    out->append("HTTP/");
    out->push_back(static_cast<char>('0' + head.version / 10));
    out->push_back('.');
    out->push_back(static_cast<char>('0' + head.version % 10));
    out->push_back(' ');
    AppendNumber(out, head.status);
    out->push_back(' ');
    out->append(boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(head.status)));
    out->append("\r\n");
    AppendField(out, "Content-Type", head.contentType);
    if (!head.allow.empty()) {
        AppendField(out, "Allow", head.allow);
    }
    AppendField(out, "Date", head.date);
    if (!head.corsOrigin.empty()) {
        AppendField(out, "Access-Control-Allow-Origin", head.corsOrigin);
    }
    // What keep_alive() sets: HTTP/1.1 keeps a connection unless told to close, HTTP/1.0
    // closes it unless told to keep it.
    if (head.version >= 11 && !head.keepAlive) {
        AppendField(out, "Connection", "close");
    } else if (head.version < 11 && head.keepAlive) {
        AppendField(out, "Connection", "keep-alive");
    }
    out->append("Content-Length: ");
    AppendNumber(out, head.contentLength);
    out->append("\r\n\r\n");
}

} // namespace quarnel::service
