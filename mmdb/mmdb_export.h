// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A database as an MMDB file (ip_version 4) for the tools that read that format. Every
// address the reader answers lies in a network whose data is
//   {"country": {"names": {"zh-CN": COUNTRY}}, "area": AREA, "location": TEXT},
// the UTF-8 texts of the reader's own answer for it (GetLocationParts, as lookup --json
// asks it: the country, the area and the text shown, cut as the dialog cuts it; for the
// address number, which answers as its dotted text does); every address that it does not
// answer lies in none. The answers are asked of the reader, never worked out here.
//
// The answers change only where an index entry starts or just after a record's range
// ends, so the reader is asked once for each stretch between two such places, and
// neighbouring stretches with the same answer are one range. The memory follows the
// number of index entries, and the same database gives the same bytes.
#pragma once

#include "ip_locator.h"
#include "mmdb_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::mmdb {

inline constexpr char kExportDatabaseType[] = "Quarnel-Location";
inline constexpr char kExportLanguage[] = "zh-CN";

struct ExportOptions {
    std::uint64_t buildEpoch = 0; // the database file's modification time, as Unix time
};

struct ExportStats {
    std::size_t ranges = 0; // ranges of answered addresses, neighbours with the same answer joined
    std::size_t maps = 0;   // distinct data maps
    TreeStats tree;
    std::string edition; // the text of the database's last entry (UTF-8), "" when it has none
};

// Writes the MMDB of an open reader into *out; false with *error when the file cannot
// be laid out (then *out is empty).
bool ExportMmdb(const CIpLocator& locator, const ExportOptions& options, std::vector<std::uint8_t>* out,
                WriteError* error, ExportStats* stats = nullptr);

} // namespace quarnel::mmdb
