// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the new file: as mkstemp does, a file of a random name created
// exclusively with _wopen, written, committed to disk and closed, then moved over its
// target. The file's mode is the system's (its access rights come from the folder).
#include "new_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>
#include <system_error>

namespace quarnel {

NewFile::~NewFile() {
    Discard();
}

void NewFile::Discard() {
    if (m_fd >= 0) {
        _close(m_fd);
        m_fd = -1;
    }
    if (!m_path.empty()) {
        _wunlink(m_path.c_str());
        m_path.clear();
    }
}

NewFileResult NewFile::Create(const std::filesystem::path& folder, const std::string& prefix,
                              const std::filesystem::path* /*like*/, int* error) {
    Discard();
    std::random_device rd;
    std::filesystem::path temp;
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        temp = folder / (prefix + std::to_string(rd()));
        m_fd = _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (m_fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        *error = errno;
        return NewFileResult::CannotCreate;
    }
    m_path = temp;
    return NewFileResult::Written;
}

bool NewFile::Append(const void* data, std::size_t size, int* error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size - done, 1u << 30));
        const int n = m_fd < 0 ? -1 : _write(m_fd, bytes + done, chunk);
        if (n < 0) {
            *error = m_fd < 0 ? EBADF : errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool NewFile::Finish(int* error) {
    if (m_fd < 0 || _commit(m_fd) != 0) {
        *error = m_fd < 0 ? EBADF : errno;
        Discard();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (_close(fd) != 0) {
        *error = errno;
        Discard();
        return false;
    }
    return true;
}

bool NewFile::Commit(const std::filesystem::path& target, int* error) {
    if (m_fd >= 0 || m_path.empty()) { // not finished
        *error = EBADF;
        Discard();
        return false;
    }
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

} // namespace quarnel
