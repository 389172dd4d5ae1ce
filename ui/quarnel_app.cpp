// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "quarnel_app.h"

#include "quarnel_dlg.h"

namespace quarnel::ui {

bool CQuarnelApp::OnInit() {
    if (!wxApp::OnInit()) {
        return false;
    }
    SetAppDisplayName("Quarnel"); // message boxes carry it as their caption
    return true;
}

// InitInstance runs here rather than in OnInit: a false OnInit would make the program end
// with a failure status after a normal close.
int CQuarnelApp::OnRun() {
    InitInstance();
    return 0;
}

bool CQuarnelApp::InitInstance() {
    CQuarnelDlg dlg;
    SetTopWindow(&dlg);
    dlg.ShowModal();
    SetTopWindow(nullptr);
    return false;
}

} // namespace quarnel::ui
