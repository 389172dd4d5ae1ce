// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The fallback text and the cut at the filler marker.
#include "location_text.h"

#include "filler_marker.h"

#include <cstring>

const char kFillerMarker[9] = QUARNEL_FILLER_MARKER;

namespace {

// Puts what is shown into the buffer whose answer it is (the fallback text, or the same
// bytes cut), NUL-terminated.
void Place(std::string_view shown, char* b) {
    if (shown.data() != b) {
        std::memcpy(b, shown.data(), shown.size());
    }
    b[shown.size()] = '\0';
}

std::size_t ShownLengthOf(const char* b) {
    return ShownLength(std::string_view(b, strnlen(b, kLocationBufferSize)));
}

} // namespace

std::size_t ShownLength(std::string_view location) {
    const std::size_t at = location.find(std::string_view(kFillerMarker, sizeof kFillerMarker - 1));
    return at == std::string_view::npos ? location.size() : at;
}

void FinishLocationText(int found, char* b) {
    Place(Show(found, b, 0, found ? ShownLengthOf(b) : 0).text, b);
}

void FinishLocationParts(LocationParts* parts) {
    const ShownText shown =
        Show(parts->found, parts->text, parts->countryLength, parts->found ? ShownLengthOf(parts->text) : 0);
    Place(shown.text, parts->text);
    parts->countryLength = shown.countryLength;
}
