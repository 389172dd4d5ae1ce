// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The memory of a long-lived reader beyond its mapping, measured in a child process of
// its own: the resident memory it adds once every entry of the database has been
// answered (the most its derived data can hold for the file), less the file's pages.
#pragma once

#include <string>

namespace bench {

inline constexpr const char* kChildReaderFlag = "--child-reader";
// The child's side: writes "added-kB added-kB-with-utf-8 entries fast" to stdout.
int ReaderMemoryChild(const char* db);
// The parent's side: kB added beyond the mapping once every entry is answered, and in
// *utf8Kb once every entry's text is kept in UTF-8 too.
long ReaderMemoryKb(const std::string& db, long* utf8Kb);

} // namespace bench
