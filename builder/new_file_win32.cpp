// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the builder's new file: as mkstemp does, a file of a random name
// created exclusively with _wopen, written, committed to disk and closed.
#include "new_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>

namespace quarnel::builder {

NewFileResult WriteNewFile(const std::filesystem::path& folder, const std::string& prefix,
                           const std::vector<std::uint8_t>& bytes, std::filesystem::path* path, int* error) {
    std::random_device rd;
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder / (prefix + std::to_string(rd()));
        fd = _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        *error = errno;
        return NewFileResult::CannotCreate;
    }
    auto discard = [&](int err) {
        _close(fd);
        _wunlink(temp.c_str());
        *error = err;
        return NewFileResult::CannotWrite;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        const int n = _write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            return discard(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (_commit(fd) != 0) {
        return discard(errno);
    }
    if (_close(fd) != 0) {
        *error = errno;
        _wunlink(temp.c_str());
        return NewFileResult::CannotWrite;
    }
    *path = temp;
    return NewFileResult::Written;
}

} // namespace quarnel::builder
