// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "file_path.h"

namespace quarnel::ui {

// The file system's own bytes of the name.
std::filesystem::path FilePath(const wxString& name) {
    return std::filesystem::path(static_cast<const char*>(name.fn_str()));
}

} // namespace quarnel::ui
