// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The encodings' names and a location text in an encoding (see encoding.h).
#include "encoding.h"

namespace quarnel {

const char* EncodingName(Encoding encoding) {
    return encoding == Encoding::Gbk ? "gbk" : "utf-8";
}

// Matching is exact: CP936 or Utf8 gives nothing.
std::optional<Encoding> ParseEncodingName(std::string_view name) {
    if (name == "gbk" || name == "GBK" || name == "cp936") {
        return Encoding::Gbk;
    }
    if (name == "utf-8" || name == "utf8" || name == "UTF-8") {
        return Encoding::Utf8;
    }
    return std::nullopt;
}

std::string EncodeText(std::string_view cp936, Encoding encoding) {
    return encoding == Encoding::Gbk ? std::string(cp936) : Cp936ToUtf8(cp936);
}

namespace {

bool Escaped(char c, Controls controls) {
    // Where char is signed, a byte such as 0xB0 would be negative and pass the test below 0x20, so
    // halves of two-byte characters would be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (controls == Controls::LineBreaksEscaped) {
        return byte == '\r' || byte == '\n';
    }
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

// Asks the same Escaped as AppendShown, so the two agree on which texts change.
bool NeedsEscapes(std::string_view text, Controls controls) {
    for (const char c : text) {
        if (Escaped(c, controls)) {
            return true;
        }
    }
    return false;
}

void AppendShown(std::string* out, std::string_view text, Controls controls) {
    constexpr char kHex[] = "0123456789ABCDEF";
    // Start of the run not yet copied; bytes that need no escape go out in whole runs.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!Escaped(text[i], controls)) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        out->append(text.substr(from, i - from));
        // Byte 0x1B picks digits 1 and B, giving \x1B. The array has no NUL, so its size is
        // passed.
        const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        out->append(escape, sizeof escape);
        from = i + 1;
    }
    // After an escape on the last byte, from equals the size and substr gives an empty tail.
    out->append(text.substr(from));
}

std::string Shown(std::string_view text, Controls controls) {
    std::string out;
    AppendShown(&out, text, controls);
    return out;
}

} // namespace quarnel
