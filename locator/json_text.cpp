// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// JSON strings (see json_text.h).
#include "json_text.h"

#include "utf8.h"

namespace quarnel {

// Turns bytes into the inside of a JSON string by alternating two steps: an inner scan finds the
// longest stretch needing no change and appends it whole, then the byte that stopped the scan is
// escaped, replaced or left for later. JsonString puts quotes around the result for text that is
// all at hand. A caller feeding pieces passes complete as false and presents the bytes past the
// returned count again, in front of the next piece.
std::size_t AppendJsonText(std::string* out, std::string_view bytes, bool complete) {
    static const char kHex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A run of bytes that stand as they are (printable ASCII but the quote and the
        // backslash, and whole valid UTF-8 sequences) is appended at once.
        const std::size_t run = i;
        while (i < bytes.size()) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
                ++i;
                continue;
            }
            std::size_t invalid = 1;
            const int length = b >= 0x80 ? Utf8SequenceLength(bytes.substr(i), &invalid) : 0;
            if (length <= 0) {
                break;
            }
            i += static_cast<std::size_t>(length);
        }
        out->append(bytes.substr(run, i - run));
        if (i == bytes.size()) {
            break;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            std::size_t invalid = 1;
            const int length = Utf8SequenceLength(bytes.substr(i), &invalid);
            // A negative length marks a sequence cut short: "ab" followed by a lone 0xE6 returns
            // 2, so the 0xE6 is not replaced before its remaining bytes arrive.
            if (length < 0 && !complete) {
                break;
            }
            if (length <= 0) {
                out->append("\xEF\xBF\xBD");
                // One U+FFFD covers all the bytes counted in invalid, so input and output advance
                // by different amounts.
                i += invalid;
            } else {
                out->append(bytes.substr(i, static_cast<std::size_t>(length)));
                i += static_cast<std::size_t>(length);
            }
            continue;
        }
        switch (c) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default:
            if (c < 0x20) {
                out->append("\\u00");
                out->push_back(kHex[c >> 4]);
                out->push_back(kHex[c & 0xF]);
            } else {
                out->push_back(static_cast<char>(c));
            }
        }
        ++i;
    }
    return i;
}

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    // The count can be ignored, as complete defaults to true and everything is taken.
    AppendJsonText(&out, bytes);
    out += '"';
    return out;
}

} // namespace quarnel
