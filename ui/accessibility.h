// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Accessible names: what assistive technology reads for a control. On GTK they go on the
// control's ATK object (accessibility_gtk.cpp), on MSW the window's name serves
// (accessibility_msw.cpp).
#pragma once

#include <wx/string.h>
#include <wx/window.h>

namespace quarnel::ui {

// Gives a control the name (and description) that assistive technology reads.
void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description = {});

} // namespace quarnel::ui
