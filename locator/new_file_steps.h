// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The platform's steps under the new file's writing, flushing and renaming, which
// new_file.cpp puts together; one file of the pair (new_file_posix.cpp,
// new_file_win32.cpp) gives them. Each returns as the C library's call does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quarnel::new_file_steps {

// Writes some of the bytes: how many, or -1 with errno (an interrupted write is retried).
long WriteSome(int fd, const std::uint8_t* bytes, std::size_t size);
// Flushes the file to disk: 0, or -1 with errno.
int SyncFile(int fd);
// 0, or -1 with errno.
int CloseFile(int fd);
// Renames from over to, replacing it: 0, or the system's error number.
int RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);
// The file has its name: nothing is left to remove when the process is interrupted.
void Renamed();

} // namespace quarnel::new_file_steps
