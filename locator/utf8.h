// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// UTF-8 sequences, for the edges that check text in it or pass it on (the CSV reader, the
// command line's JSON).
#pragma once

#include <cstddef>
#include <string_view>

namespace quarnel {

// The length (1 to 4) of the valid UTF-8 sequence at the start of s, which is not empty;
// 0 when it is not one (no overlong forms, surrogates or code points above U+10FFFF), with
// *invalid set to the bytes that one U+FFFD replaces (the lead and the continuation bytes
// that fitted it, as Unicode advises); or -1 when s ends inside what could still become one.
int Utf8SequenceLength(std::string_view s, std::size_t* invalid);

// True when s is valid UTF-8 through to its end.
bool IsValidUtf8(std::string_view s);

} // namespace quarnel
