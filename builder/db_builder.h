// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database writer: a list of ranges (start, end, country text, area text, all texts
// as code page 936 bytes) in, a file in the reader's layout out. Strings are shared as
// compact databases share them, the 24-bit offset limit is enforced, and the file is
// written to a temporary name in the target's folder and renamed into place.
#pragma once

#include "db_format.h"

#include <cstddef>
#include <cstdint>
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
    bool shareStrings = true;                 // false writes every string inline (for comparison)
    std::uint64_t offsetLimit = kOffsetLimit; // injectable so that tests reach it quickly
};

struct BuildStats {
    std::size_t ranges = 0;
    std::size_t fullRedirects = 0;    // records whose whole location part is shared
    std::size_t countryRedirects = 0; // country texts written as a redirect
    std::size_t areaReferences = 0;   // area texts written as a reference
    std::uint64_t inlineSize = 0;     // the file's size with every string inline, for comparison
};

// Checks the ranges (any order) and lays them out as a database in *bytes. On a problem
// returns false, fills *problem and leaves *bytes empty.
bool LayoutDatabase(std::vector<BuildRange> ranges, const BuildOptions& options, std::vector<std::uint8_t>* bytes,
                    BuildProblem* problem, BuildStats* stats = nullptr);

// Writes bytes to a temporary file in path's folder and renames it to path, so that path
// holds either its old content or the whole new file. False with *problem on failure.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, BuildProblem* problem);

} // namespace quarnel::builder
