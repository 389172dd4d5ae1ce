// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The ranges of a database from an MMDB file, read with libmaxminddb (loaded on the first
// read: maxminddb_library.h): the networks of its IPv4 part (the whole of an IPv4 file;
// ::/96 of an IPv6 one, never the places that alias it), each network's country text and
// area text taken from its data by dotted paths and converted to code page 936, and
// neighbouring networks with the same texts joined into one range. The builder (db_builder.h) lays the ranges out as it
// does a CSV's.
//
// The tree is walked node by node, each node at most once, so that a damaged file whose
// records point back up the tree ends with an error instead of a walk without end.
#pragma once

#include "db_builder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::mmdb {

// A path into a network's data: map keys, or indexes (from 0) where the value is an array.
using FieldPath = std::vector<std::string>;

// "country.names.zh-CN" or "subdivisions.0.names.zh-CN" as its parts; false when a part is
// empty (a path that begins or ends with a dot, or has two together).
bool ParseFieldPath(std::string_view text, FieldPath* path);

struct ImportOptions {
    FieldPath country;              // the country text: a network without a string there is left out
    FieldPath area;                 // the area text: "" without a string there; empty for none
    bool replaceUnmappable = false; // a character that code page 936 lacks becomes '?'
};

enum class ImportError {
    None,
    CannotOpen,  // the system's reason in the detail
    NotMmdb,     // no metadata that the format's readers accept
    BadVersion,  // a major version of the format other than 2
    DamagedTree, // a record outside the file, a node reached twice, a tree deeper than the address
    DamagedData, // a network's data cannot be decoded
    OutOfMemory,
    InvalidUtf8, // a text that is not UTF-8
    Unmappable,  // a text with a character that code page 936 lacks
    NoIpv4,      // the file has no network in the IPv4 space
    NoCountry,   // no network has a string at the country path
    NoLibrary,   // libmaxminddb cannot be loaded: the system's reason in the detail
};

// A fixed English sentence for a reason.
const char* ImportErrorText(ImportError error);

struct ImportProblem {
    ImportError error = ImportError::None;
    std::string detail; // the network, the text, the system's reason
};

// The message for a problem: the reason's sentence and its specifics.
std::string DescribeProblem(const ImportProblem& problem);

struct ImportStats {
    unsigned ipVersion = 0;
    std::uint64_t networks = 0;       // networks of the IPv4 part that have data
    std::uint64_t withoutCountry = 0; // of those, left out: no string at the country path
    std::size_t replaced = 0;         // characters written as '?'
};

// Reads the file's IPv4 networks into *ranges (in ascending order; each range's line is
// its position from 1, for naming it in the builder's messages). False with *problem.
bool ReadMmdbRanges(const std::string& path, const ImportOptions& options, std::vector<builder::BuildRange>* ranges,
                    ImportStats* stats, ImportProblem* problem);

// "1.2.3.0/24", for messages.
std::string NetworkText(std::uint32_t address, unsigned prefix);

} // namespace quarnel::mmdb
