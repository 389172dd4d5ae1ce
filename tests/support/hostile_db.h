// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The checks and fixtures of the hostile-database suites (tests/locator/hostile_*):
// whatever a file holds, the reader never reads outside it, and every lookup either
// answers exactly what the bytes say or fails to the fallback text; a file it cannot use
// fails to open with its reason. Each suite is a table of rows run through one check.
#pragma once

#include "db_assembler.h"
#include "ip_locator.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::test {

// Every probe of the file (the entries of MixedFormsDb, their edges and the ends of the
// address space) gives a text or nothing, within its buffer, and its parts told apart
// join to the shown text. The reader gets an exact-size copy of the bytes, so that
// AddressSanitizer sees a read past the end.
void ProbeAll(const Bytes& db, const std::string& what);

// A damage done to MixedFormsDb, and how opening the damaged file ends.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> damage;
    LocatorError openError; // None when Open still succeeds
};
// Opens the damaged fixture (Open succeeds or fails with the row's error), then ProbeAll.
void CheckDamage(const Damage& row);

// A file made for a row, how opening it ends, and what 1.0.0.1 shows.
struct Row {
    const char* name;
    std::function<Bytes()> make;
    LocatorError openError;            // None when the file opens
    std::optional<std::string> answer; // what 1.0.0.1 shows; nothing: the fallback text
};
// Opens the row's file from an exact-size copy (AddressSanitizer sees a read past the
// end), checks the open and the answer for 1.0.0.1, and that the texts of a few more
// addresses stay within their buffer; within a minute (Watchdog).
void Check(const Row& row);

// A file with its index first: the header, one entry for 1.0.0.0 whose record starts at
// offset 15, and then the record's bytes as given. Cutting such a file cuts its records,
// not its index.
Bytes OneRecordAt15(std::string_view record);
inline const std::string kEnd = U32Bytes(Ip(1, 0, 0, 255)); // the record's end address

// The edge of what a 24-bit offset can reach: 0xFFFFFF, the 16 MiB - 1st byte.
constexpr std::uint32_t kEdge = 0xFFFFFF;
// A file just over 16 MiB: the header, one entry whose record is at recordAt, the record,
// filler, and atEdge placed at kEdge; sizeAfterEdge bytes from kEdge to the end.
Bytes EdgeDb(std::uint32_t recordAt, std::string_view record, std::string_view atEdge, std::size_t sizeAfterEdge,
             char filler = '\0');

} // namespace quarnel::test
