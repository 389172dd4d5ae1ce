// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The platform's side of the builder's atomic write: a new file of a fresh name in a
// folder, created exclusively (never through a file or link planted under that name),
// written, flushed to disk and closed. The caller renames it into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::builder {

enum class NewFileResult {
    Written,
    CannotCreate, // no new file could be made in the folder
    CannotWrite,  // made, but writing, flushing or closing it failed (it is removed again)
};

// Writes bytes to a new file in folder whose name starts with prefix; *path is its path
// when written, *error the system's error number otherwise.
NewFileResult WriteNewFile(const std::filesystem::path& folder, const std::string& prefix,
                           const std::vector<std::uint8_t>& bytes, std::filesystem::path* path, int* error);

} // namespace quarnel::builder
