// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// An MMDB file from networks and a data section: the search tree (one bit of the address
// per level, two records a node, of the smallest record size that holds every value),
// sixteen zero bytes, the data section, the metadata marker and the metadata map.
//
// The networks come in ascending order of address and are read twice, once to count the
// tree's nodes and once to write them straight into the file, so that the writer keeps
// only the path to the newest network besides the file itself: its memory follows the
// networks, never the size of the address space.
#pragma once

#include "mmdb_data.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::mmdb {

// The marker that the format puts before the metadata: 0xAB 0xCD 0xEF and an ASCII name.
extern const std::array<std::uint8_t, 14> kMetadataMarker;

struct Network {
    // The address, most significant byte first: an IPv4 file's in the first four bytes, an
    // IPv6 file's in all sixteen. Bits beyond the prefix are not looked at.
    std::array<std::uint8_t, 16> address{};
    unsigned prefix = 0;    // 0 to 32, or 0 to 128
    std::uint32_t data = 0; // the offset of its value in the data section
};

// An IPv4 network: the address number (first dotted part most significant) and its prefix.
Network Ipv4Network(std::uint32_t address, unsigned prefix, std::uint32_t data);

// Hands every network to the visitor, in ascending order of address, without overlaps;
// stops when the visitor returns false.
using NetworkVisitor = std::function<bool(const Network&)>;
using NetworkSource = std::function<void(const NetworkVisitor&)>;

struct Metadata {
    std::string databaseType;
    std::vector<std::string> languages;
    std::vector<std::pair<std::string, std::string>> description; // language -> text
    std::uint64_t buildEpoch = 1; // Unix time; 0 is written as 1, since libmaxminddb refuses a file built at 0
};

struct FileContent {
    unsigned ipVersion = 4; // 4 or 6
    NetworkSource networks;
    std::vector<std::uint8_t> data; // the data section (DataWriter's bytes)
    Metadata metadata;
    unsigned minRecordSize = 24; // the smallest record size to take: tests reach 28 and 32 with it
};

enum class WriteError {
    None,
    BadNetwork, // out of order, overlapping, or a prefix longer than the address
    TooLarge,   // a record value that 32 bits do not hold, or a metadata value too large
};

// A fixed English sentence for a reason.
const char* WriteErrorText(WriteError error);

struct TreeStats {
    std::uint64_t networks = 0;
    std::uint32_t nodeCount = 0;
    unsigned recordSize = 0; // 24, 28 or 32
    std::uint64_t treeBytes = 0;
};

// Lays the file out in *out; false with *error on a problem (then *out is empty).
bool WriteMmdb(const FileContent& content, std::vector<std::uint8_t>* out, WriteError* error,
               TreeStats* stats = nullptr);

// A network and its value, for a file whose networks are all held in memory.
struct NetworkValue {
    Network network; // its data offset is set by WriteMmdbOf
    Value value;
};

// WriteMmdb of networks held in memory, in any order, each value stored in a data section
// of their own (the files that tests and fuzz seeds are made of).
bool WriteMmdbOf(unsigned ipVersion, std::vector<NetworkValue> networks, const Metadata& metadata,
                 std::vector<std::uint8_t>* out, WriteError* error, unsigned minRecordSize = 24);

} // namespace quarnel::mmdb
