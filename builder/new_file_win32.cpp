// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the builder's new file: as mkstemp does, a file of a random name
// created exclusively with _wopen, written, committed to disk and closed, then moved over
// its target. The file's mode is the system's (its access rights come from the folder).
#include "new_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>
#include <system_error>

namespace quarnel::builder {

NewFile::~NewFile() {
    Discard();
}

void NewFile::Discard() {
    if (!m_path.empty()) {
        _wunlink(m_path.c_str());
        m_path.clear();
    }
}

NewFileResult NewFile::Write(const std::filesystem::path& folder, const std::string& prefix,
                             const std::vector<std::uint8_t>& bytes, const std::filesystem::path* /*like*/,
                             int* error) {
    Discard();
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
    m_path = temp;
    auto discard = [&](int err) {
        _close(fd);
        Discard();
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
        const int err = errno;
        Discard();
        *error = err;
        return NewFileResult::CannotWrite;
    }
    return NewFileResult::Written;
}

bool NewFile::Commit(const std::filesystem::path& target, int* error) {
    std::error_code ec;
    std::filesystem::rename(m_path, target, ec); // replaces an existing target
    if (ec) {
        *error = ec.default_error_condition().value();
        Discard();
        return false;
    }
    m_path.clear();
    return true;
}

} // namespace quarnel::builder
