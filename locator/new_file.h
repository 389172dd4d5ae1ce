// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A file written whole before it takes its name: a new file of a fresh name in a folder,
// created exclusively (never through a file or link planted under that name), written,
// flushed to disk and closed, then renamed over its target, which holds its old content
// or all of the new, never a part. Until it is renamed into place it is removed again:
// when the object goes away (any failure of the caller), and on POSIX when SIGINT,
// SIGTERM or SIGHUP ends the process while it exists. The database tools write their
// output so (builder/output_file.h), and so does the command line's batch run
// (batch_run.h). One file of the pair (new_file_posix.cpp, new_file_win32.cpp) is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel {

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

    // Creates a new empty file in folder whose name starts with prefix, open for Append.
    // With like, the existing file that it is to replace, the new file takes like's
    // permission bits and, where the process may give them, its owner and group (POSIX);
    // without, the mode any new file gets. Written, or CannotCreate or CannotWrite with
    // *error, the system's error number (and then no file is left).
    NewFileResult Create(const std::filesystem::path& folder, const std::string& prefix,
                         const std::filesystem::path* like, int* error);
    // Writes the bytes at the end of the file made by Create; false with *error.
    bool Append(const void* data, std::size_t size, int* error);
    // Flushes the file to disk and closes it; false with *error (it is removed then).
    bool Finish(int* error);
    // Create, Append and Finish in one.
    NewFileResult Write(const std::filesystem::path& folder, const std::string& prefix,
                        const std::vector<std::uint8_t>& bytes, const std::filesystem::path* like, int* error);
    // Renames the finished file over target; false with *error (the file is then removed).
    bool Commit(const std::filesystem::path& target, int* error);
    // Removes the file, written or not, unless it was renamed into place.
    void Discard();

    // The file made and not yet renamed; empty when none.
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_fd = -1; // open from Create to Finish
};

} // namespace quarnel
