// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch output's lines: the input line (up to its first NUL), its location text and
// the platform's line end, with the location text converted to UTF-8 on request (only it:
// the line's own bytes pass unchanged); and the writer that takes them to the stream in
// binary through a fixed buffer.
#pragma once

#include "encoding.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quarnel {

// The platform's text-mode line end (CR LF on Windows), as the build tells it.
inline constexpr std::string_view kBatchLineEnd = QUARNEL_TEXT_MODE_CRLF ? "\r\n" : "\n";

// Appends output lines to a buffer (one formatter for each thread).
class LineFormatter {
public:
    explicit LineFormatter(Encoding locationEncoding) : m_encoding(locationEncoding) {}
    // The location text as written.
    std::string_view Location(std::string_view location);
    void Append(std::string* out, std::string_view line, std::string_view location) {
        out->append(line);
        out->append(Location(location));
        out->append(kBatchLineEnd);
    }

private:
    Encoding m_encoding;
    Utf8TextCache m_converted;
};

class LineWriter {
public:
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

    explicit LineWriter(std::ostream& out);

    // Bytes as they are; a part longer than the buffer goes out directly, so a large part
    // is never copied a second time.
    void Put(std::string_view bytes);
    // Writes what the buffer holds; false when the output has failed.
    bool Flush();
    bool Good() const;

private:
    std::ostream& m_out;
    std::string m_buffer;
};

} // namespace quarnel
