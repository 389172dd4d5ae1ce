// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The new file's write in one call, over the platform's steps (new_file_posix.cpp,
// new_file_win32.cpp).
#include "new_file.h"

namespace quarnel {

NewFileResult NewFile::Write(const std::filesystem::path& folder, const std::string& prefix,
                             const std::vector<std::uint8_t>& bytes, const std::filesystem::path* like, int* error) {
    const NewFileResult made = Create(folder, prefix, like, error);
    if (made != NewFileResult::Written) {
        return made;
    }
    if (!Append(bytes.data(), bytes.size(), error)) {
        Discard();
        return NewFileResult::CannotWrite;
    }
    return Finish(error) ? NewFileResult::Written : NewFileResult::CannotWrite;
}

} // namespace quarnel
