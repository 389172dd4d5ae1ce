// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The rules of the text a lookup shows, in one place: the size of the buffer a location
// text is written into, the fallback text that stands where a lookup finds nothing, the
// cut at the filler marker, and LocationParts, the one buffer in which a lookup tells
// whether it found the address, its text and where the country ends in that text. The
// reader, its fast search and the grouped lookup all take them from here (which addresses
// are looked up at all is address_text.h's).
#pragma once

#include <cstddef>
#include <string_view>

// Size of the buffer a location text is written into: at most 99 bytes, then a NUL.
inline constexpr unsigned kLocationBufferSize = 100;

// Stands wherever a lookup fails: "未知数据" in code page 936. It holds no ASCII byte, so
// the marker never cuts it.
inline constexpr char kFallbackText[] = "\xCE\xB4\xD6\xAA\xCA\xFD\xBE\xDD";

// The text at whose first occurrence every location text is cut.
extern const char kFillerMarker[9];

// How much of a location text is shown: up to the filler marker's first occurrence,
// searched byte by byte without regard to character boundaries; all of it without one.
std::size_t ShownLength(std::string_view location);

// A lookup's answer: whether it found the address, its text, and how many of the text's
// first bytes are the country's (the rest are the area's). As the reader's lookup leaves
// it (CIpLocator::LookupAddressParts), text is the location text, all zeros when nothing
// was found; once finished (FinishLocationParts, GetLocationParts), text is what is shown:
// cut at the filler marker, or the fallback text with both parts empty.
struct LocationParts {
    int found = 0;              // 1 when the lookup answered
    unsigned countryLength = 0; // text's first bytes that are the country's
    char text[kLocationBufferSize] = {};

    const char* Text() const { return text; }
    std::string_view Country() const { return {text, countryLength}; }
    std::string_view Area() const { return found ? std::string_view(text + countryLength) : std::string_view(); }
};

// What is shown for an answer, and where the country ends in it.
struct ShownText {
    std::string_view text;
    unsigned countryLength = 0;
};
// The text shown for an answer: when found, its location text up to the marker
// (shownLength is its ShownLength, which a caller that keeps texts may have kept) with the
// country cut to fit; else the fallback text, with no country.
inline ShownText Show(int found, const char* location, unsigned countryLength, std::size_t shownLength) {
    if (!found) {
        return ShownText{std::string_view(kFallbackText, sizeof kFallbackText - 1), 0};
    }
    // The marker cut applies to the joined text, so it may shorten the country part too.
    const unsigned country = countryLength < shownLength ? countryLength : static_cast<unsigned>(shownLength);
    return ShownText{std::string_view(location, shownLength), country};
}

// The text to show, in place in b (kLocationBufferSize bytes): the fallback text when found
// is 0, and the cut at the filler marker. The last step of GetLocationText, for callers
// that looked the address up themselves.
void FinishLocationText(int found, char* b);
// The same for an answer: found stays, text becomes what is shown, and the country what
// of it is left.
void FinishLocationParts(LocationParts* parts);
