// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CDialog: what both platforms share (the window menu's part is in window_menu_*.cpp).
#include "dialog.h"

namespace quarnel::ui {

CDialog::CDialog(const DialogTemplate& tpl, wxWindow* pParent) {
    Create(pParent, wxID_ANY, wxString::FromUTF8(tpl.caption), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetFont(DialogFont()); // before the controls, so dialog units and children follow it
    SetClientSize(ConvertDialogToPixels(wxSize(tpl.cx, tpl.cy)));
    CreateTemplateControls(this, tpl);
    if (pParent) {
        CentreOnParent();
    } else {
        Centre();
    }
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        if (!m_bInitDone) {
            m_bInitDone = true;
            OnInitDialog();
        }
    });
    BindWindowMenu();
}

CDialog::~CDialog() = default;

bool CDialog::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx{this, bSaveAndValidate};
    DoDataExchange(&dx);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnCancel() {
    EndDialog(wxID_CANCEL);
}

} // namespace quarnel::ui
