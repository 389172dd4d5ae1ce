// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Data exchange between a dialog's template controls and its members: DoDataExchange
// calls these, UpdateData runs it in one direction or the other.
#pragma once

#include "list_ctrl.h"

#include <wx/string.h>
#include <wx/window.h>

namespace quarnel::ui {

struct CDataExchange {
    wxWindow* m_pDlgWnd;
    bool m_bSaveAndValidate; // true: controls to members; false: members to controls
};

// Attaches a wrapper pointer to the template's control of that id.
template <class T> void DDX_Control(CDataExchange* pDX, int nIDC, T*& pControl) {
    pControl = dynamic_cast<T*>(pDX->m_pDlgWnd->FindWindow(nIDC));
    wxASSERT_MSG(pControl, "template control missing or of another kind");
}
// Attaches the list wrapper to the template's report list of that id.
void DDX_Control(CDataExchange* pDX, int nIDC, CListCtrl& list);
// Moves the text of a text control (by id) to or from a string member.
void DDX_Text(CDataExchange* pDX, int nIDC, wxString& value);

} // namespace quarnel::ui
