// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Icon 128: the application's icon, 32x32 and 16x16, drawn by res/make_icons.py. On MSW it
// is the program's icon resource 128 (res/quarnel.rc); elsewhere the same drawing as XPM.
#pragma once

#include <wx/icon.h>
#include <wx/iconbndl.h>

namespace quarnel::ui {

wxIconBundle LoadMainIcons();
wxIcon LoadMainIcon(int size); // 32 or 16

} // namespace quarnel::ui
