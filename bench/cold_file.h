// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Files whose pages come back from disk, as the dialog meets the database: a copy of the
// file written and synced, then dropped from the page cache before each use, and checked
// to be gone.
#pragma once

#include <string>

namespace bench {

// Copies source to target and syncs it to disk; exits on failure.
void WriteSyncedCopy(const std::string& source, const std::string& target);

// Drops the file's pages from the page cache (posix_fadvise POSIX_FADV_DONTNEED) and
// returns how many of its pages are still resident (mincore); 0 when it is cold.
long DropFromCache(const std::string& path);

} // namespace bench
