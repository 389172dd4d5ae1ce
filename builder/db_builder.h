// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database writer: a list of ranges (start, end, country text, area text, all texts
// as code page 936 bytes) in, a file in the reader's layout out. Strings are shared as
// compact databases share them, the 24-bit offset limit is enforced; output_file.h
// writes the bytes to their file.
#pragma once

#include "db_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarnel::builder {

// Records and the strings that offsets point at must start below this (24-bit offsets).
inline constexpr std::uint64_t kOffsetLimit = format::kOffsetLimit;

struct BuildRange {
    std::uint32_t start = 0; // inclusive
    std::uint32_t end = 0;   // inclusive
    std::string country;     // code page 936 bytes
    std::string area;        // code page 936 bytes; empty for none
    std::size_t line = 0;    // where the range came from (an input line), 0 when unknown
};

enum class BuildError {
    None,
    NoRanges,
    StartAboveEnd,
    Overlap,
    TextHasNul,
    TextHasLineBreak,
    TooLarge,
    TextHasControl,
    OutputIsStream,
    OutputNotRegular,
    OutputLinkBroken,
    OutputIsInput,
    CannotCreate,
    CannotWrite,
    CannotRename,
};

// A fixed English sentence for a reason.
const char* BuildErrorText(BuildError error);

struct BuildProblem {
    BuildError error = BuildError::None;
    std::size_t line = 0; // the line of the range at fault, 0 when none
    std::string detail;   // the specifics: addresses, the other line, offsets, the system's reason
};

// The message for a problem: the reason's sentence and its specifics.
std::string DescribeProblem(const BuildProblem& problem);

struct BuildOptions {
    bool shareStrings = true; // false writes every string inline (for comparison)
    // Texts may hold control characters other than CR and LF (bytes 0x01 to 0x1F and 0x7F):
    // by default they are refused, since a reader prints texts to terminals and logs.
    bool allowControlCharacters = false;
    std::uint64_t offsetLimit = kOffsetLimit; // injectable so that tests reach it quickly
};

struct BuildStats {
    std::size_t ranges = 0;
    std::size_t fullRedirects = 0;    // records whose whole location part is shared
    std::size_t countryRedirects = 0; // country texts written as a redirect
    std::size_t areaReferences = 0;   // area texts written as a reference
    std::uint64_t inlineSize = 0;     // the file's size with every string inline, for comparison
};

// Receives each problem that the checks find.
using BuildProblemSink = std::function<void(const BuildProblem&)>;

// Checks the ranges (any order; they come back sorted by start): every start above its
// end, every text with a NUL, a line break or (unless allowed) a control character,
// every range that overlaps one before it. Each problem goes to sink; false when there
// was any, with *problem the first of those in the order above. No ranges at all is a
// problem too.
bool CheckRanges(std::vector<BuildRange>* ranges, const BuildOptions& options, BuildProblem* problem,
                 const BuildProblemSink& sink = {});

// Checks the ranges (CheckRanges) and lays them out as a database in *bytes. On a
// problem returns false, fills *problem and leaves *bytes empty.
bool LayoutDatabase(std::vector<BuildRange> ranges, const BuildOptions& options, std::vector<std::uint8_t>* bytes,
                    BuildProblem* problem, BuildStats* stats = nullptr, const BuildProblemSink& sink = {});

// The problems of a run, kept to be told in line order: the first `bound` of them by
// line, and a count of all. Memory stays within a few times the bound however many come.
class LineProblems {
public:
    explicit LineProblems(std::size_t bound) : m_bound(bound) {}
    void Add(std::size_t line, std::string message);
    std::size_t Count() const { return m_count; }
    // The first ones by line (in the order added within a line), at most the bound.
    std::vector<std::pair<std::size_t, std::string>> First() const;

private:
    struct Entry {
        std::size_t line;
        std::size_t order;
        std::string message;
    };
    void Prune(std::size_t keep);

    std::size_t m_bound;
    std::size_t m_count = 0;
    std::vector<Entry> m_entries;
};

} // namespace quarnel::builder
