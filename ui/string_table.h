// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The string table: on MSW the program's own string resources (res/quarnel.rc,
// string_table_msw.cpp); elsewhere the same texts in code (string_table_gtk.cpp).
#pragma once

#include <wx/string.h>

#if defined(__WXMSW__)
#include <wx/msw/wrapwin.h>
// <windows.h> makes this name a macro for its own A/W functions; here it is the layer's.
#undef LoadString
#endif

namespace quarnel::ui {

// The text of a string resource, "" for an unknown id.
wxString LoadString(int nID);

} // namespace quarnel::ui
