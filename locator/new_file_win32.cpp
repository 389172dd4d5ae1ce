// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the new file: as mkstemp does, a file of a random name created
// exclusively with _wopen, written, committed to disk and closed, then moved over its
// target. The file's mode is the system's (its access rights come from the folder).
#include "new_file.h"
#include "new_file_steps.h"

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

namespace new_file_steps {

long WriteSome(int fd, const std::uint8_t* bytes, std::size_t size) {
    return _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

int SyncFile(int fd) {
    return _commit(fd);
}

int CloseFile(int fd) {
    return _close(fd);
}

int RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec); // replaces an existing target
    return ec ? ec.default_error_condition().value() : 0;
}

void Renamed() {}

} // namespace new_file_steps

} // namespace quarnel
