// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CDialog: the base of the dialogs, a modal dialog built from its template, with data
// exchange (UpdateData / DoDataExchange), its initialisation (OnInitDialog) and its window
// menu (GetSystemMenu / OnSysCommand). The dialogs are the same code on both platforms;
// what differs lives in the files of the layer's pairs and in the control classes.
#pragma once

#include "data_exchange.h"
#include "dialog_template.h"
#include "window_menu.h"

#include <wx/dialog.h>

#include <memory>

namespace quarnel::ui {

// A modal dialog built from a template: its caption, its client size and its controls in
// dialog units of its font, centred over its parent (or the screen). OnInitDialog runs
// once, when it is first shown.
class CDialog : public wxDialog {
public:
    CDialog(const DialogTemplate& tpl, wxWindow* pParent);
    ~CDialog() override;

    // Runs the data exchange: true copies the controls into the members, false the
    // members into the controls.
    bool UpdateData(bool bSaveAndValidate = true);

    // The window menu (bRevert is not supported: false); null when there is none.
    CMenu* GetSystemMenu(bool bRevert);
    // A command of the window menu. The default processing: moving, closing and the
    // platform's other entries; on GTK, SC_CLOSE closes the dialog.
    virtual void OnSysCommand(unsigned nID, long lParam);

#if defined(__WXMSW__)
    // WM_SYSCOMMAND goes to OnSysCommand.
    WXLRESULT MSWWindowProc(WXUINT nMsg, WXWPARAM wParam, WXLPARAM lParam) override;
#endif

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Attaches the controls (UpdateData(false)); true.
    virtual bool OnInitDialog();
    // Ends the dialog with wxID_CANCEL.
    void OnCancel();

private:
    void BindWindowMenu(); // the platform's road to OnSysCommand

    std::unique_ptr<CMenu> m_pSystemMenu;
    bool m_bInitDone = false;
};

} // namespace quarnel::ui
