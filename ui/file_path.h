// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// File names that the user chose, as filesystem paths, so that no name is lost on the
// way to the file: the file system's own bytes on GTK (file_path_gtk.cpp), the wide name
// on MSW (file_path_msw.cpp), which no ANSI code page narrows.
#pragma once

#include <wx/string.h>

#include <filesystem>

namespace quarnel::ui {

std::filesystem::path FilePath(const wxString& name);

} // namespace quarnel::ui
