// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// JSON strings for the answers of lookup --json and of the service: the text as UTF-8,
// with the characters that JSON requires escaped and every byte that is not valid UTF-8
// replaced by U+FFFD, so that each line is valid JSON whatever the input held.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// Appends the bytes as the inside of a JSON string. Returns how many were taken: all of
// them when complete is true; otherwise a sequence cut short at the end is left for the
// next call.
std::size_t AppendJsonText(std::string* out, std::string_view bytes, bool complete = true);

// The bytes as a JSON string, quotes included.
std::string JsonString(std::string_view bytes);

} // namespace quarnel
