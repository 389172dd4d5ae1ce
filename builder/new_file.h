// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The platform's side of the atomic write: a new file of a fresh name in a folder,
// created exclusively (never through a file or link planted under that name), written,
// flushed to disk and closed, then renamed over its target. Until it is renamed into
// place it is removed again: when the object goes away (any failure of the caller), and
// on POSIX when SIGINT, SIGTERM or SIGHUP ends the process while it exists.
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

class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Writes bytes to a new file in folder whose name starts with prefix. With like, the
    // existing file that it is to replace, the new file takes like's permission bits and,
    // where the process may give them, its owner and group (POSIX); without, the mode any
    // new file gets. *error is the system's error number on failure.
    NewFileResult Write(const std::filesystem::path& folder, const std::string& prefix,
                        const std::vector<std::uint8_t>& bytes, const std::filesystem::path* like, int* error);
    // Renames the written file over target; false with *error (the file is then removed).
    bool Commit(const std::filesystem::path& target, int* error);

    // The file written and not yet renamed; empty when none.
    const std::filesystem::path& Path() const { return m_path; }

private:
    void Discard();

    std::filesystem::path m_path;
};

} // namespace quarnel::builder
