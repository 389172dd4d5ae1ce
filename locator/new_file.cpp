// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The new file's writing, flushing and renaming, over the platform's steps
// (new_file_steps.h).
#include "new_file.h"

#include "new_file_steps.h"

#include <cerrno>

namespace quarnel {

// WriteSome may take fewer bytes than asked, so the loop goes on from what is done: 10000 bytes
// taken as 4096, 4096 and 1808 need three calls.
bool NewFile::Append(const void* data, std::size_t size, int* error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const long n = m_fd < 0 ? -1 : new_file_steps::WriteSome(m_fd, bytes + done, size - done);
        if (n < 0) {
            *error = m_fd < 0 ? EBADF : errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool NewFile::Finish(int* error) {
    if (m_fd < 0 || new_file_steps::SyncFile(m_fd) != 0) {
        *error = m_fd < 0 ? EBADF : errno;
        // *error is filled before Discard, since the system calls that remove a file can change
        // errno.
        Discard();
        return false;
    }
    const int fd = m_fd;
    // Cleared before closing, so that no later call uses the descriptor again, whatever the close
    // answers; its number may by then belong to another file.
    m_fd = -1;
    if (new_file_steps::CloseFile(fd) != 0) {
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
    if (const int failed = new_file_steps::RenameOver(m_path, target); failed != 0) {
        *error = failed;
        Discard();
        return false;
    }
    // With the path empty the object no longer holds a file to remove, and a second Commit fails
    // with EBADF.
    m_path.clear();
    new_file_steps::Renamed();
    return true;
}

NewFileResult NewFile::Write(const std::filesystem::path& folder, const std::string& prefix,
                             const std::vector<std::uint8_t>& bytes, const std::filesystem::path* like, int* error) {
    const NewFileResult made = Create(folder, prefix, like, error);
    if (made != NewFileResult::Written) {
        return made;
    }
    // Append leaves its file in place on failure, so it is removed here; Finish removes it itself.
    if (!Append(bytes.data(), bytes.size(), error)) {
        Discard();
        return NewFileResult::CannotWrite;
    }
    return Finish(error) ? NewFileResult::Written : NewFileResult::CannotWrite;
}

} // namespace quarnel
