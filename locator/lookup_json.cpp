// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The answers of one lookup (see lookup_json.h).
#include "lookup_json.h"

#include "address_text.h"
#include "code_page.h"
#include "json_text.h"

namespace quarnel {

const std::string& AnswerTails::Tail(const LocationView& location) {
    // The text, and where its country ends (or that it is the fallback text).
    std::string key(location.text);
    key += static_cast<char>(location.found ? 1 + location.countryLength : 0);
    return m_tails.Get(key, [&](std::string_view) {
        if (m_form == Form::Text) {
            return Shown(Cp936ToUtf8(location.text), m_controls) + '\n';
        }
        const std::string_view country = location.text.substr(0, location.countryLength);
        const std::string_view area = location.text.substr(location.countryLength);
        std::string tail = location.found ? ",\"found\":true,\"country\":" + JsonString(Cp936ToUtf8(country)) +
                                                ",\"area\":" + JsonString(Cp936ToUtf8(area))
                                          : ",\"found\":false,\"country\":null,\"area\":null";
        return tail + ",\"location\":" + JsonString(Cp936ToUtf8(location.text)) + "}\n";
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
    *out += tails.Tail(location);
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
