// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "data_exchange.h"

#include <wx/textctrl.h>

namespace quarnel::ui {

// Finds a dialog's controls by id and ties them to its members: a list wrapper is attached in
// either direction, while text is copied the way m_bSaveAndValidate tells.
void DDX_Control(CDataExchange* pDX, int nIDC, CListCtrl& list) {
    auto* ctrl = dynamic_cast<CListView*>(pDX->m_pDlgWnd->FindWindow(nIDC));
    wxASSERT_MSG(ctrl, "template control missing or not a report list");
    list.Attach(ctrl);
}

void DDX_Text(CDataExchange* pDX, int nIDC, wxString& value) {
    auto* text = dynamic_cast<wxTextCtrl*>(pDX->m_pDlgWnd->FindWindow(nIDC));
    wxASSERT_MSG(text, "DDX_Text on a control that is not a text field");
    if (!text) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = text->GetValue();
    } else {
        // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look
        // like typing.
        text->ChangeValue(value);
    }
}

} // namespace quarnel::ui
