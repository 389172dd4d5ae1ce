// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Accessible names on MSW: the window's name, which the platform's accessibility reads.
#include "accessibility.h"

namespace quarnel::ui {

void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description) {
    (void)description;
    if (window) {
        window->SetName(name);
    }
}

} // namespace quarnel::ui
