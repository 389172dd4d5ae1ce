// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "message_box.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace quarnel::ui {

int MessageBox(wxWindow* parent, const wxString& text) {
    return wxMessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Quarnel"), wxOK | wxCENTRE, parent);
}

} // namespace quarnel::ui
