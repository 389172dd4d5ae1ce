// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Whether two names (or a name and the process's standard input or output) denote the
// same file, whatever the paths: through symbolic links, hard links, "." and "..".
// POSIX compares device and inode; Windows compares the volume serial number and the
// file index. Only regular files have an identity here: reading and writing one device
// (/dev/null, a terminal, a pipe) overwrites nothing. An identity that cannot be found (no
// such file, a console, a device) is unknown, and never the same as anything.
//
// An overlay mount (overlayfs) shows a file of its upper layer under the merged folder
// with the upper file's inode but the overlay's own device, so device and inode alone
// take the two names for two files. Files on two devices that agree in inode, size and
// modification time (to the nanosecond, where the system keeps it) are taken to be one
// file seen through two mounts: two distinct files agree so only by a rare chance, and
// the checks that ask would rather refuse then than write over what they read.
#pragma once

#include "file_mapping.h"

#include <cstdint>
#include <filesystem>

namespace quarnel {

struct FileIdentity {
    bool known = false;
    std::uint64_t volume = 0;  // device (POSIX) or volume serial number (Windows)
    std::uint64_t index = 0;   // inode (POSIX) or file index (Windows)
    std::uint64_t size = 0;    // bytes
    std::int64_t modified = 0; // last modification, in the system's finest unit
    std::int64_t changed = 0;  // last change of its bytes or its attributes
};

// The identity of the file a path names, following symbolic links.
FileIdentity IdentityOfPath(const std::filesystem::path& path);

enum class StandardStream { Input, Output };
// The identity of the file behind the process's standard input or output.
FileIdentity IdentityOfStandardStream(StandardStream stream);
// The identity of an open file.
FileIdentity IdentityOfOpenFile(platform::FileHandle file);

enum class FileMatch {
    None,
    Same,         // one device, one inode
    AcrossMounts, // two devices, one inode, size and modification time: one file seen through two mounts
};

inline FileMatch MatchFiles(const FileIdentity& a, const FileIdentity& b) {
    if (!a.known || !b.known || a.index != b.index) {
        return FileMatch::None;
    }
    if (a.volume == b.volume) {
        return FileMatch::Same;
    }
    return a.size == b.size && a.modified == b.modified ? FileMatch::AcrossMounts : FileMatch::None;
}

// One file, by either rule.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return MatchFiles(a, b) != FileMatch::None;
}

// One version of one file under one name: a rewrite in place, a truncation or another file
// put in its place changes the identity (its times move on by the system's clock tick, so
// two rewrites of one size within one tick are one version).
inline bool SameVersion(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

} // namespace quarnel
