// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The answers of one lookup (see lookup_json.h).
#include "lookup_json.h"

#include "address_text.h"
#include "code_page.h"
#include "json_text.h"

namespace quarnel {
namespace {

// Where the country's part ends in utf8, the UTF-8 form of the whole text, when the
// country and the area convert each on its own to the two parts of that form. So they do
// when every character of the text converted cleanly (no U+FFFD stands in the form: a
// cleanly converted code page 936 text holds none) and no two-byte character straddles
// the country's end: the form then holds one code point per character, and the country's
// part is as many code points as the country has characters. Otherwise false, and the
// parts are converted each on its own.
bool CountryEndInUtf8(std::string_view text, unsigned countryLength, std::string_view utf8, std::size_t* end) {
    if (utf8.find("\xEF\xBF\xBD") != std::string_view::npos) {
        return false;
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < countryLength; ++characters) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
        } else if (byte >= 0x81 && byte <= 0xFE && i + 1 < countryLength) {
            i += 2;
        } else {
            // A lead byte cut by the country's end, or a single byte above ASCII.
            return false;
        }
    }
    std::size_t at = 0;
    for (; characters > 0; --characters) {
        if (at >= utf8.size()) {
            return false;
        }
        const auto lead = static_cast<unsigned char>(utf8[at]);
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    if (at > utf8.size()) {
        return false;
    }
    *end = at;
    return true;
}

// The end of a found lookup's object, from its three texts in UTF-8.
void AppendFoundTail(std::string* out, std::string_view country, std::string_view area, std::string_view location) {
    *out += ",\"found\":true,\"country\":\"";
    AppendJsonText(out, country);
    *out += "\",\"area\":\"";
    AppendJsonText(out, area);
    *out += "\",\"location\":\"";
    AppendJsonText(out, location);
    *out += "\"}\n";
}

} // namespace

void AnswerTails::AppendTail(std::string* out, const LocationView& location) {
    std::size_t countryEnd = 0;
    if (m_form != Form::Json || !location.found || location.utf8.data() == nullptr ||
        !CountryEndInUtf8(location.text, location.countryLength, location.utf8, &countryEnd)) {
        *out += Tail(location);
        return;
    }
    AppendFoundTail(out, location.utf8.substr(0, countryEnd), location.utf8.substr(countryEnd), location.utf8);
}

const std::string& AnswerTails::Tail(const LocationView& location) {
    // The text, and where its country ends (or that it is the fallback text).
    std::string key(location.text);
    key += static_cast<char>(location.found ? 1 + location.countryLength : 0);
    return m_tails.Get(key, [&](std::string_view) {
        if (m_form == Form::Text) {
            return Shown(Cp936ToUtf8(location.text), m_controls) + '\n';
        }
        if (!location.found) {
            return ",\"found\":false,\"country\":null,\"area\":null,\"location\":" +
                   JsonString(Cp936ToUtf8(location.text)) + "}\n";
        }
        std::string tail;
        AppendFoundTail(&tail, Cp936ToUtf8(location.text.substr(0, location.countryLength)),
                        Cp936ToUtf8(location.text.substr(location.countryLength)), Cp936ToUtf8(location.text));
        return tail;
    });
}

void AppendLookupJsonEnd(std::string* out, std::string_view address, AnswerTails& tails, const LocationView& location) {
    *out += "\",\"canonical\":";
    std::uint32_t number = 0;
    if (!address.empty() && ParseAddressText(std::string(address).c_str(), &number)) {
        char dotted[16];
        FormatAddress(number, dotted);
        *out += JsonString(dotted);
    } else {
        *out += "null";
    }
    tails.AppendTail(out, location);
}

void AppendLookupJson(std::string* out, std::string_view line, AnswerTails& tails, const LocationView& location) {
    *out += kLookupJsonOpen;
    AppendJsonText(out, line);
    AppendLookupJsonEnd(out, line.find('\0') == std::string_view::npos ? line : std::string_view(), tails, location);
}

std::string AddressOfLine(std::string_view line) {
    return line.find('\0') == std::string_view::npos ? std::string(line) : std::string();
}

} // namespace quarnel
