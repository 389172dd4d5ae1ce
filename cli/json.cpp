// JSON strings for lookup --json (see json.h).
#include "json.h"

#include <cstdint>

namespace quarnel::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of s (1 to 4); 0 when it is not
// one, with *invalid set to the bytes that one U+FFFD replaces (the lead and the
// continuation bytes that fitted it, as Unicode advises); or -1 when s ends inside
// what could still become one.
int SequenceLength(std::string_view s, std::size_t* invalid) {
    *invalid = 1;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    int length = 0;
    unsigned char low = 0x80; // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= s.size()) {
            *invalid = static_cast<std::size_t>(i);
            return -1;
        }
        const unsigned char c = b(static_cast<std::size_t>(i));
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) {
            *invalid = static_cast<std::size_t>(i);
            return 0;
        }
    }
    return length;
}

} // namespace

std::size_t AppendJsonText(std::string* out, std::string_view bytes, bool complete) {
    static const char kHex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            std::size_t invalid = 1;
            const int length = SequenceLength(bytes.substr(i), &invalid);
            if (length < 0 && !complete) {
                break;
            }
            if (length <= 0) {
                out->append("\xEF\xBF\xBD");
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
    AppendJsonText(&out, bytes);
    out += '"';
    return out;
}

} // namespace quarnel::cli
