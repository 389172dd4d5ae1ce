// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The head of an answer (status line and headers), written straight into the buffer that
// goes out with the body, so that an answer leaves in one write from one piece of memory.
// Its bytes are those that Beast's serializer writes for a response with the same fields
// set in the same order: the status line with the standard reason, Content-Type, Allow,
// Date, Access-Control-Allow-Origin, Connection as keep_alive() sets it, Content-Length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::service {

struct ResponseHead {
    unsigned status = 200;
    unsigned version = 11; // 10 for HTTP/1.0, 11 for HTTP/1.1
    std::string_view contentType;
    std::string_view allow; // none when empty
    std::string_view date;
    std::string_view corsOrigin; // none when empty
    bool keepAlive = true;
    std::size_t contentLength = 0;
};

// Appends the head, the empty line after the headers included.
void AppendResponseHead(std::string* out, const ResponseHead& head);

} // namespace quarnel::service
