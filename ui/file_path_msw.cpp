// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "file_path.h"

namespace quarnel::ui {

// The wide name, which no ANSI code page narrows.
std::filesystem::path FilePath(const wxString& name) {
    return std::filesystem::path(name.ToStdWstring());
}

} // namespace quarnel::ui
