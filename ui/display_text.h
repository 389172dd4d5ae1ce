// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Location texts for display: code page 936 bytes inside, converted only here, where they
// are shown.
#pragma once

#include <wx/string.h>

namespace quarnel::ui {

// A code page 936 text converted for display; invalid bytes show as U+FFFD.
wxString FromCp936(const char* text);

} // namespace quarnel::ui
