// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX side of the same-file check: device, inode, size, and the times of the last
// modification and change, through stat.
#include "file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity id;
    id.known = S_ISREG(st.st_mode);
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

FileIdentity IdentityOfPath(const std::filesystem::path& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return {};
    }
    return IdentityOfStat(st);
}

FileIdentity IdentityOfStandardStream(StandardStream stream) {
    struct stat st {};
    if (fstat(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO, &st) != 0) {
        return {};
    }
    return IdentityOfStat(st);
}

FileIdentity IdentityOfOpenFile(platform::FileHandle file) {
    struct stat st {};
    if (fstat(static_cast<int>(file), &st) != 0) {
        return {};
    }
    return IdentityOfStat(st);
}

} // namespace quarnel
