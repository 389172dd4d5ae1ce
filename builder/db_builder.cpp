// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database writer: checks, string sharing, layout and the atomic write.
#include "db_builder.h"

#include "address_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quarnel::builder {
namespace {

// Turns a list of ranges into the bytes of a database in memory and words the problems met on the
// way. LayoutDatabase runs CheckRanges first, which sorts the ranges and refuses faulty ones;
// Writer relies on that for texts without NUL, ascending starts and at least one range. Writer
// then appends one record per range to the caller's byte vector, remembers where texts and
// country-area pairs went so that later records can point back at them, and closes with the index
// and the header. LineProblems works apart from this and keeps the messages with the lowest lines
// in bounded memory.
std::string RangeText(const BuildRange& r) {
    char start[16];
    char end[16];
    FormatAddress(r.start, start);
    FormatAddress(r.end, end);
    return std::string(start) + "-" + end;
}

// Code page 936 has no control byte inside a two-byte character (its second bytes are
// 0x40 to 0xFE, less 0x7F), so a byte scan finds every control character.
BuildError CheckText(std::string_view text, bool allowControl) {
    // A control character is noted while the scan goes on, so a NUL or a line break further along
    // wins: the bytes 0x07, 0x0A give TextHasLineBreak, not TextHasControl.
    BuildError found = BuildError::None;
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0) {
            return BuildError::TextHasNul;
        }
        if (b == '\r' || b == '\n') {
            return BuildError::TextHasLineBreak;
        }
        if (!allowControl && (b < 0x20 || b == 0x7F)) {
            found = BuildError::TextHasControl;
        }
    }
    return found;
}

// A text whose first byte the reader would take as a mode byte cannot stand inline at a
// location part or an area part; it is written apart and reached through a redirect.
bool NeedsRedirect(std::string_view text) {
    // The empty test stands first so that text[0] is not read from an empty text.
    return text.empty() || static_cast<std::uint8_t>(text[0]) == format::kModeFullRedirect ||
           static_cast<std::uint8_t>(text[0]) == format::kModeCountryRedirect;
}

// The size of a record with every string inline, as Writer lays it out unshared.
std::uint64_t InlineRecordSize(const BuildRange& r) {
    // Must stay in step with Writer::Record. A country of 5 bytes and an area of 3 take 4 (the
    // end) + 5 + 1 + 3 + 1 = 14 bytes; an empty country without an area takes 4 + 1 + 4 (mode byte
    // and offset) + 1 = 10.
    std::uint64_t size = format::kRecordPartAt + r.country.size() + 1 + (NeedsRedirect(r.country) ? 4 : 0);
    if (!r.area.empty()) {
        size += r.area.size() + (NeedsRedirect(r.area) ? 4 : 0);
    }
    return size + 1;
}

// Appends to the caller's vector, so an offset in the file is the vector's size at the time of
// writing. Record runs once per range, then Index once. After a false from Record the bytes are
// incomplete and have to be dropped.
class Writer {
public:
    Writer(const BuildOptions& options, std::vector<std::uint8_t>* out) : m_options(options), m_out(*out) {
        m_out.assign(format::kHeaderSize, 0); // the header, patched at the end
    }

    // Lays out one range's record; false when something would start beyond the limit.
    bool Record(const BuildRange& r, std::uint32_t* recordOffset, BuildStats* stats) {
        if (!Reachable(Here())) {
            return false;
        }
        *recordOffset = Here();
        U32(r.end);
        const std::uint32_t part = Here();
        std::string pairKey;
        if (m_options.shareStrings) {
            pairKey.reserve(r.country.size() + 1 + r.area.size());
            pairKey.append(r.country).push_back('\0'); // texts hold no NUL: the key is unambiguous
            pairKey.append(r.area);
            // m_pairs holds location parts that were written out, not ones that are redirects
            // themselves, so a full redirect leads straight to the texts.
            if (auto it = m_pairs.find(pairKey); it != m_pairs.end()) {
                U8(format::kModeFullRedirect);
                U24(it->second);
                ++stats->fullRedirects;
                return true;
            }
            // From here on the part may become the target of later full redirects, so its own
            // offset must fit too. With a limit of 100, a record at 97 passes the first check but
            // its part at 101 does not.
            if (!Reachable(part)) {
                return false;
            }
        }
        // The loop that resolves the pending texts leaves them in the list, so those of the
        // previous record are dropped here.
        m_pending.clear();
        // Country: a redirect to an earlier copy, or to a copy written after this record
        // when the text cannot stand inline; otherwise the string itself.
        if (const auto known = Known(r.country)) {
            U8(format::kModeCountryRedirect);
            U24(*known);
            ++stats->countryRedirects;
        } else if (NeedsRedirect(r.country)) {
            U8(format::kModeCountryRedirect);
            Later(r.country);
            ++stats->countryRedirects;
        } else if (!String(r.country)) {
            return false;
        }
        // Area: none, a reference, or the string itself.
        if (r.area.empty()) {
            U8(format::kModeNone);
        } else if (const auto known = Known(r.area)) {
            // The country was handled first, so an area equal to an inline country of the same
            // record already finds that copy.
            U8(format::kModeCountryRedirect);
            U24(*known);
            ++stats->areaReferences;
        } else if (NeedsRedirect(r.area)) {
            U8(format::kModeCountryRedirect);
            Later(r.area);
            ++stats->areaReferences;
        } else if (!String(r.area)) {
            return false;
        }
        // The record's own bytes are complete now, so texts put here cannot break into them. If
        // country and area are the same pending text, the first round writes it and the second
        // finds it through Known; without sharing each gets its own copy.
        for (const auto& [text, patchAt] : m_pending) {
            const auto known = Known(text);
            if (known) {
                Patch24(patchAt, *known);
            } else {
                const std::uint32_t at = Here();
                if (!String(text)) {
                    return false;
                }
                Patch24(patchAt, at);
            }
        }
        // Registered after the whole record succeeded, under the offset of the location part and
        // not of the record, since the end address differs from range to range.
        if (m_options.shareStrings) {
            m_pairs.emplace(std::move(pairKey), part);
        }
        return true;
    }

    // Needs at least one entry, or size() - 1 would wrap around. Entries are written in the order
    // given, which is ascending by start because CheckRanges sorted the ranges.
    void Index(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
        const auto first = Here();
        for (const auto& [start, record] : entries) {
            U32(start);
            U24(record);
        }
        // The header holds the offset of the last entry itself, not the end of the index: three
        // entries of 7 bytes from offset 100 give 100 + 7 * 2 = 114.
        const auto last = static_cast<std::uint32_t>(first + format::kEntrySize * (entries.size() - 1));
        Patch32(0, first);
        Patch32(format::kLastIndexAt, last);
    }

    std::uint64_t FirstBeyond() const { return m_firstBeyond; }

private:
    std::uint32_t Here() const { return static_cast<std::uint32_t>(m_out.size()); }

    // The limit applies to where something starts, not to where it ends: a string that starts just
    // below it may run past it. The offset refused is kept for the error message.
    bool Reachable(std::uint64_t at) {
        if (at < m_options.offsetLimit) {
            return true;
        }
        m_firstBeyond = at;
        return false;
    }

    // The earlier copy of a text, when sharing and one exists.
    std::optional<std::uint32_t> Known(const std::string& text) const {
        if (!m_options.shareStrings) {
            return std::nullopt;
        }
        auto it = m_strings.find(text);
        if (it == m_strings.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    // Reserves the three offset bytes with zeros and notes their place; Record patches them before
    // it returns true. The caller writes the mode byte first.
    void Later(const std::string& text) {
        m_pending.emplace_back(text, Here());
        U24(0);
    }

    // Writes the text and its closing NUL. The copy is registered wherever it lands, inline or
    // after a record, so both kinds can be targets of later redirects.
    bool String(const std::string& text) {
        const std::uint32_t at = Here();
        if (!Reachable(at)) {
            return false;
        }
        if (m_options.shareStrings) {
            m_strings.emplace(text, at);
        }
        m_out.insert(m_out.end(), text.begin(), text.end());
        m_out.push_back(0);
        return true;
    }

    void U8(std::uint8_t v) { m_out.push_back(v); }
    // Low byte first, and the top byte of v is dropped: 0x012345 becomes 45 23 01. Offsets fit
    // because Reachable has passed them, as long as the limit is no higher than 24 bits allow.
    void U24(std::uint32_t v) {
        m_out.push_back(static_cast<std::uint8_t>(v));
        m_out.push_back(static_cast<std::uint8_t>(v >> 8));
        m_out.push_back(static_cast<std::uint8_t>(v >> 16));
    }
    void U32(std::uint32_t v) {
        U24(v);
        m_out.push_back(static_cast<std::uint8_t>(v >> 24));
    }
    // Overwrites bytes that already exist; the vector is not grown, so the place must have been
    // reserved before.
    void Patch24(std::uint32_t at, std::uint32_t v) {
        m_out[at] = static_cast<std::uint8_t>(v);
        m_out[at + 1] = static_cast<std::uint8_t>(v >> 8);
        m_out[at + 2] = static_cast<std::uint8_t>(v >> 16);
    }
    void Patch32(std::uint32_t at, std::uint32_t v) {
        Patch24(at, v);
        m_out[at + 3] = static_cast<std::uint8_t>(v >> 24);
    }

    // Both references point at objects of the caller, which must outlive the Writer.
    const BuildOptions& m_options;
    std::vector<std::uint8_t>& m_out;
    std::unordered_map<std::string, std::uint32_t> m_strings; // text -> its first copy
    std::unordered_map<std::string, std::uint32_t> m_pairs;   // country NUL area -> its first location part
    // Texts waiting to be written after the current record, each with the offset of the three
    // bytes to patch.
    std::vector<std::pair<std::string, std::uint32_t>> m_pending;
    std::uint64_t m_firstBeyond = 0;
};

} // namespace

const char* BuildErrorText(BuildError error) {
    switch (error) {
    case BuildError::None: return "no error";
    case BuildError::NoRanges: return "there is no range to write (a database holds at least one)";
    case BuildError::StartAboveEnd: return "the range starts above its end";
    case BuildError::Overlap: return "the range overlaps another";
    case BuildError::TextHasNul: return "a text holds a NUL byte";
    case BuildError::TextHasLineBreak: return "a text holds a line break (CR or LF)";
    case BuildError::TooLarge:
        return "the database would be too large: every record and string must start below 16 MiB";
    case BuildError::TextHasControl:
        return "a text holds a control character (--allow-control-characters lets it stand)";
    case BuildError::OutputIsStream: return "a database is written to a file: '-' is not an OUTPUT";
    case BuildError::OutputNotRegular: return "the output exists and is not a regular file (it is never replaced)";
    case BuildError::OutputLinkBroken: return "the output is a symbolic link that leads to no file";
    case BuildError::OutputIsInput: return "the output is a file that is being read";
    case BuildError::CannotCreate: return "cannot create the output file";
    case BuildError::CannotWrite: return "cannot write the output file";
    case BuildError::CannotRename: return "cannot move the new file into place";
    }
    return "unknown error";
}

std::string DescribeProblem(const BuildProblem& problem) {
    std::string text = BuildErrorText(problem.error);
    if (!problem.detail.empty()) {
        text += " (" + problem.detail + ")";
    }
    return text;
}

bool CheckRanges(std::vector<BuildRange>* ranges, const BuildOptions& options, BuildProblem* problem,
                 const BuildProblemSink& sink) {
    *problem = BuildProblem{};
    // Keeps the first problem for the caller and passes each one to the sink, so checking goes on
    // after a fault.
    auto report = [&](BuildError error, const BuildRange* at, std::string detail) {
        BuildProblem found{error, at ? at->line : 0, std::move(detail)};
        if (problem->error == BuildError::None) {
            *problem = found;
        }
        if (sink) {
            sink(found);
        }
    };
    // Stopping here also keeps an empty list away from Writer::Index.
    if (ranges->empty()) {
        report(BuildError::NoRanges, nullptr, "");
        return false;
    }
    std::vector<bool> broken(ranges->size(), false);
    for (std::size_t i = 0; i < ranges->size(); ++i) {
        const BuildRange& r = (*ranges)[i];
        if (r.start > r.end) {
            report(BuildError::StartAboveEnd, &r, RangeText(r));
            broken[i] = true;
        }
        // At most one text problem is reported per range, the country's before the area's. Such a
        // range is not marked broken and still takes part in the overlap check.
        for (const std::string* text : {&r.country, &r.area}) {
            if (const auto e = CheckText(*text, options.allowControlCharacters); e != BuildError::None) {
                report(e, &r, text == &r.country ? "country text" : "area text");
                break;
            }
        }
    }
    // A range whose start lies above its end covers nothing, and takes no part in the overlaps.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ranges->size(); ++i) {
        if (!broken[i]) {
            // Skips moving an element onto itself, which could leave its strings in an unspecified
            // state.
            if (kept != i) {
                (*ranges)[kept] = std::move((*ranges)[i]);
            }
            ++kept;
        }
    }
    ranges->resize(kept);
    std::stable_sort(ranges->begin(), ranges->end(), [](const BuildRange& a, const BuildRange& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    // Each range against the one before it that reaches furthest: every range that
    // overlaps an earlier one is named once.
    std::size_t reach = 0;
    for (std::size_t i = 1; i < ranges->size(); ++i) {
        const BuildRange& a = (*ranges)[reach];
        const BuildRange& b = (*ranges)[i];
        // Both ends are inclusive, so 1-10 and 10-20 overlap while 1-10 and 11-20 do not. The sort
        // ensures that a starts no later than b, which makes this one comparison enough.
        if (b.start <= a.end) {
            // Name the range that comes later in the input, and the other by its line.
            const bool bLater = b.line >= a.line;
            const BuildRange& later = bLater ? b : a;
            const BuildRange& earlier = bLater ? a : b;
            std::string detail = RangeText(later) + " overlaps " + RangeText(earlier);
            if (earlier.line) {
                detail += " of line " + std::to_string(earlier.line);
            }
            report(BuildError::Overlap, &later, detail);
        }
        // With 1-100, 5-10 and 50-60, reach stays on the first range, so 50-60 is caught although
        // its direct neighbour ends at 10.
        if (b.end > a.end) {
            reach = i;
        }
    }
    // Ranges taken out above have set the problem, so a list that became empty also ends in false.
    return problem->error == BuildError::None;
}

bool LayoutDatabase(std::vector<BuildRange> ranges, const BuildOptions& options, std::vector<std::uint8_t>* bytes,
                    BuildProblem* problem, BuildStats* stats, const BuildProblemSink& sink) {
    bytes->clear();
    BuildStats local;
    // Callers may pass no stats; the counters then go to a local that is thrown away.
    BuildStats& s = stats ? *stats : local;
    s = BuildStats{};
    if (!CheckRanges(&ranges, options, problem, sink)) {
        return false;
    }
    // A failure of the layout reaches the caller through *problem alone; the sink gets what
    // CheckRanges finds.
    auto fail = [&](BuildError error, const BuildRange* at, std::string detail) {
        *problem = BuildProblem{error, at ? at->line : 0, std::move(detail)};
        bytes->clear();
        return false;
    };
    bytes->reserve(ranges.size() * 24);
    Writer writer(options, bytes);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    entries.reserve(ranges.size());
    for (const auto& r : ranges) {
        std::uint32_t record = 0;
        if (!writer.Record(r, &record, &s)) {
            return fail(BuildError::TooLarge, &r,
                        "range " + RangeText(r) + " would need byte " + std::to_string(writer.FirstBeyond()) +
                            ", the limit is " + std::to_string(options.offsetLimit));
        }
        entries.emplace_back(r.start, record);
    }
    // Has to come after the last record: the index takes its place at the current end of the
    // bytes, and the header is patched to point there.
    writer.Index(entries);
    s.ranges = ranges.size();
    s.inlineSize = format::kHeaderSize + format::kEntrySize * std::uint64_t{ranges.size()};
    for (const auto& r : ranges) {
        s.inlineSize += InlineRecordSize(r);
    }
    return true;
}

void LineProblems::Add(std::size_t line, std::string message) {
    m_entries.push_back(Entry{line, m_count++, std::move(message)});
    // Sorting is put off until the list has grown to several times the bound, so its cost is
    // spread over many calls. With a bound of 10, the 56th entry cuts the list back to 10.
    if (m_entries.size() >= 4 * m_bound + 16) {
        Prune(m_bound);
    }
}

void LineProblems::Prune(std::size_t keep) {
    // Dropping the tail loses nothing that First could return: the entries kept sort before it,
    // and later additions can only push it further back. The running order number breaks ties
    // within a line, so std::sort need not be stable.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.line != b.line ? a.line < b.line : a.order < b.order; });
    if (m_entries.size() > keep) {
        m_entries.resize(keep);
    }
}

std::vector<std::pair<std::size_t, std::string>> LineProblems::First() const {
    // Works on a copy, as the method is const and the list may hold more than the bound, unsorted,
    // between prunings.
    LineProblems copy = *this;
    copy.Prune(m_bound);
    std::vector<std::pair<std::size_t, std::string>> out;
    out.reserve(copy.m_entries.size());
    for (auto& e : copy.m_entries) {
        out.emplace_back(e.line, std::move(e.message));
    }
    return out;
}

} // namespace quarnel::builder
