// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The entry functions of the fuzz targets, one per kind of outside input. Each takes the
// bytes libFuzzer made, feeds them to Quarnel, checks the promises that hold for any input
// and aborts with a message when one is broken. They build with any compiler, so the test
// suite replays the saved regression cases through the very same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarnel::fuzz {

// A whole database file: open it from memory, look up addresses around its own range
// boundaries and a few address texts, and compare every answer with a plain decoding.
int FuzzDatabase(const std::uint8_t* data, std::size_t size);
// An address text: the check and the conversion against an independent reading.
int FuzzAddressText(const std::uint8_t* data, std::size_t size);
// CSV input to the builder: read, laid out, opened, verified and looked up.
int FuzzCsvInput(const std::uint8_t* data, std::size_t size);
// Batch input: the run over streams against the text-mode line rules.
int FuzzBatchInput(const std::uint8_t* data, std::size_t size);
// Filter input: the address scanner, fed in pieces, against a plain scan.
int FuzzFilterInput(const std::uint8_t* data, std::size_t size);
// An MMDB file as build --input-format mmdb reads it: the ranges read, laid out and looked up.
int FuzzMmdbInput(const std::uint8_t* data, std::size_t size);
// A request to the service: the lookup path's decoding, or a POST body's lines.
int FuzzServiceRequest(const std::uint8_t* data, std::size_t size);
// The C library: a database in memory and an address text, against the command line's
// answers.
int FuzzLibrary(const std::uint8_t* data, std::size_t size);

struct Target {
    std::string_view name; // also the folder name under fuzz/corpus and fuzz/regressions
    int (*entry)(const std::uint8_t* data, std::size_t size);
};

// Every target, for the regression replay.
inline constexpr Target kTargets[] = {
    {"database", FuzzDatabase},      {"address", FuzzAddressText}, {"csv", FuzzCsvInput},
    {"batch", FuzzBatchInput},       {"filter", FuzzFilterInput},  {"mmdb", FuzzMmdbInput},
    {"service", FuzzServiceRequest}, {"library", FuzzLibrary},
};

} // namespace quarnel::fuzz
