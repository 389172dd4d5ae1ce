// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The encodings that texts are read and written in at the edges (location texts written
// by the command line and the batch run, the texts of a CSV that the builder reads), their
// names, and the one cache of location texts converted to UTF-8. Inside, location texts
// are code page 936 bytes; code_page.h converts them.
#pragma once

#include "code_page.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarnel {

enum class Encoding { Gbk, Utf8 };

// "gbk" or "utf-8".
const char* EncodingName(Encoding encoding);

// The names that stand for each encoding: "gbk", also GBK and cp936; "utf-8", also utf8
// and UTF-8. The encoding, or nothing.
std::optional<Encoding> ParseEncodingName(std::string_view name);

// A location text (code page 936 bytes) in an encoding: as it is for gbk, converted for
// utf-8.
std::string EncodeText(std::string_view cp936, Encoding encoding);

// The control characters (bytes 0x00 to 0x1F, and 0x7F) that a text written to a
// line-oriented output may not carry as they are: a line break from a database text would
// forge a line of its own, and a terminal takes the others for commands (ESC begins an
// escape sequence, BEL rings). Such outputs write CR and LF from a text as the visible
// escapes \x0D and \x0A wherever they go, and to a terminal every control character so,
// as `ls` shows a name; a pipe or a file gets every other byte as it is. No byte of a
// code page 936 character's second half is a control character, so an escape never
// splits a character, in code page 936 or in UTF-8.
enum class Controls {
    LineBreaksEscaped, // CR and LF
    AllEscaped,        // every control character
};

// Appends text to *out with the control characters that controls names written as \xHH.
void AppendShown(std::string* out, std::string_view text, Controls controls);
// The text as AppendShown writes it.
std::string Shown(std::string_view text, Controls controls);
// Whether AppendShown would change the text (a short scan, for a writer that skips it).
bool NeedsEscapes(std::string_view text, Controls controls);

// Location texts converted to UTF-8, each once: a database repeats a few thousand texts
// over all its ranges, and converting one costs more than finding it again. The cache is
// emptied when it would pass kMostEntries texts or kMostBytes bytes, so its memory grows
// with the distinct texts met, up to that bound, and never with the lookups. A cache
// belongs to one thread (the batch gives each of its workers one), so that no lookup
// waits on a lock.
class Utf8TextCache {
public:
    static constexpr std::size_t kMostEntries = 4096;
    static constexpr std::size_t kMostBytes = std::size_t{1} << 20;

    // The UTF-8 form of a code page 936 text, valid until the next call.
    const std::string& Utf8(std::string_view cp936) {
        return Get(cp936, [](std::string_view text) { return Cp936ToUtf8(text); });
    }

    // What make(key) returns, made on the key's first use and valid until the next call:
    // for a writer that keeps a text's UTF-8 form together with what it writes around it.
    // The key is the code page 936 text and whatever else decides the result; a cache
    // keeps the results of one make (or of Utf8) only.
    template <typename Make> const std::string& Get(std::string_view key, const Make& make) {
        if (auto it = m_texts.find(key); it != m_texts.end()) {
            return it->second;
        }
        std::string made = make(key);
        const std::size_t bytes = key.size() + made.size();
        if (m_texts.size() >= kMostEntries || m_bytes + bytes > kMostBytes) {
            m_texts.clear();
            m_bytes = 0;
        }
        m_bytes += bytes;
        return m_texts.emplace(std::string(key), std::move(made)).first->second;
    }

private:
    // Found by the text's bytes, without making a string of them first.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> m_texts;
    std::size_t m_bytes = 0;
};

} // namespace quarnel
