// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The answer of one lookup as lookup --json writes it, and the HTTP service with it:
//   {"address":TEXT,"canonical":DOTTED|null,"found":BOOL,"country":TEXT|null,
//    "area":TEXT|null,"location":TEXT}
// and a line end, in UTF-8. The plain answer's tail (the location text in UTF-8 and a
// line end) comes from the same place, since both are converted once per location.
#pragma once

#include "encoding.h"
#include "grouped_lookup.h"
#include "ip_locator.h"

#include <string>
#include <string_view>

namespace quarnel {

// A lookup's location as GetLocationParts tells it: text is what the dialog shows, its
// first countryLength bytes the country's; found 0 when text is the fallback text. utf8 is
// text in UTF-8 where the reader keeps it (LookupLocations asked for it), else its data is
// null.
struct LocationView {
    int found = 0;
    std::string_view text;
    unsigned countryLength = 0;
    std::string_view utf8;

    static LocationView Of(const LocationParts& parts) { return {parts.found, parts.Text(), parts.countryLength, {}}; }
    static LocationView Of(const LocationLookup& lookup) {
        return {lookup.found, lookup.location, lookup.countryLength, lookup.utf8};
    }
};

// What follows the address in an answer. A location whose UTF-8 form the reader keeps is
// written from that form, which is made once for all threads; any other is converted
// once and kept in the cache of UTF-8 texts (encoding.h), which bounds it. One per
// thread: it is not shared.
class AnswerTails {
public:
    enum class Form {
        Text, // the location text and a line end (its control characters shown as controls says)
        Json, // the fields from "found" on, the closing brace and a line end
    };
    explicit AnswerTails(Form form, Controls controls = Controls::LineBreaksEscaped)
        : m_form(form), m_controls(controls) {}

    const std::string& Tail(const LocationView& location);
    // Appends Tail(location), from location.utf8 where that holds it.
    void AppendTail(std::string* out, const LocationView& location);

private:
    Form m_form;
    Controls m_controls;
    Utf8TextCache m_tails;
};

// The start of an answer object, before the address's JSON text.
inline constexpr std::string_view kLookupJsonOpen = "{\"address\":\"";

// The rest of an answer object after the address's JSON text: its canonical form
// (address: the text looked up, empty when the line cannot be one) and the tail.
void AppendLookupJsonEnd(std::string* out, std::string_view address, AnswerTails& tails, const LocationView& location);

// A whole answer object and its line end for a line (any bytes; one holding a NUL is no
// address) whose location is given.
void AppendLookupJson(std::string* out, std::string_view line, AnswerTails& tails, const LocationView& location);

// The text that a line is looked up as: itself, or "" when it holds a NUL (the reader
// takes NUL-terminated texts, and no address holds one).
std::string AddressOfLine(std::string_view line);

} // namespace quarnel
