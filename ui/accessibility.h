// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Accessible names: what assistive technology reads for a control. On GTK they go on the
// control's ATK object (accessibility_gtk.cpp); on MSW the window answers WM_GETOBJECT
// with the system's own accessible object for it, whose name and description are ours
// (accessibility_msw.cpp).
#pragma once

#include <wx/string.h>
#include <wx/window.h>

namespace quarnel::ui {

// Gives a control the name (and description) that assistive technology reads.
void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description = {});

#if defined(__WXMSW__)
// The same for a window of the system's own that no wx window stands for (the fields of
// the platform's address control). It lasts until the window ends, or until
// RemoveAccessibleName: a control that puts its children's window procedures back when
// it ends (as the address control does with its fields) must call that first.
void SetAccessibleName(WXHWND window, const wxString& name, const wxString& description = {});
void RemoveAccessibleName(WXHWND window);
#endif

} // namespace quarnel::ui
