// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX side of the builder's new file: mkstemp, write, fsync, close.
#include "new_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::builder {

NewFileResult WriteNewFile(const std::filesystem::path& folder, const std::string& prefix,
                           const std::vector<std::uint8_t>& bytes, std::filesystem::path* path, int* error) {
    // mkstemp creates the file exclusively (never through a planted link), mode 0600;
    // the finished database gets the mode any new file would get.
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = errno;
        return NewFileResult::CannotCreate;
    }
    auto discard = [&](int err) {
        close(fd);
        unlink(pattern.c_str());
        *error = err;
        return NewFileResult::CannotWrite;
    };
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        return discard(errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return discard(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0) {
        return discard(errno);
    }
    if (close(fd) != 0) {
        *error = errno;
        unlink(pattern.c_str());
        return NewFileResult::CannotWrite;
    }
    *path = pattern;
    return NewFileResult::Written;
}

} // namespace quarnel::builder
