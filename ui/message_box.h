// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Message boxes as the dialogs show them: modal, with an OK button, captioned with the
// application's title.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#if defined(__WXMSW__)
#include <wx/msw/wrapwin.h>
// <windows.h> makes this name a macro for its own A/W functions; here it is the layer's.
#undef MessageBox
#endif

namespace quarnel::ui {

// A modal message box with an OK button, captioned with the application's title.
int MessageBox(wxWindow* parent, const wxString& text);

} // namespace quarnel::ui
