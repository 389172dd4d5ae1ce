// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Whether two names (or a name and the process's standard input or output) denote the
// same file, whatever the paths: through symbolic links, hard links, "." and "..".
// POSIX compares device and inode; Windows compares the volume serial number and the
// file index. Only regular files have an identity here: reading and writing one device
// (/dev/null, a terminal, a pipe) overwrites nothing. An identity that cannot be found (no
// such file, a console, a device) is unknown, and never the same as anything.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quarnel {

struct FileIdentity {
    bool known = false;
    std::uint64_t volume = 0; // device (POSIX) or volume serial number (Windows)
    std::uint64_t index = 0;  // inode (POSIX) or file index (Windows)
};

// The identity of the file a path names, following symbolic links.
FileIdentity IdentityOfPath(const std::filesystem::path& path);

enum class StandardStream { Input, Output };
// The identity of the file behind the process's standard input or output.
FileIdentity IdentityOfStandardStream(StandardStream stream);

inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

} // namespace quarnel
