// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CQuarnelDlg: the main dialog (template 102). Single lookups go into the result list;
// the batch group turns a file of addresses into a file of address and location lines;
// the web panel shows the tool's page.
#pragma once

#include "dialog.h"
#include "list_ctrl.h"

#include <batch_run.h>

#include <wx/iconbndl.h>

namespace quarnel::ui {

class CIPAddressCtrl;
class CWebBrowser2;

// The main dialog's template: 13 controls in tab order, dialog units.
extern const DialogTemplate kMainTemplate;

class CQuarnelDlg : public CDialog {
public:
    explicit CQuarnelDlg(wxWindow* pParent = nullptr);
    ~CQuarnelDlg() override;

    // Command handlers (public so that tests can reach them like a click does).
    void OnQueryOne();
    void OnChooseInput();
    void OnChooseOutput();
    void OnQueryBatch();

    // The batch run over m_strInputFile's file into the chosen output, with a progress
    // dialog once it lasts longer than the progress delay; 1 when it succeeded, else 0
    // with the reason in m_batchReason.
    virtual int RunBatch(const wxString& strInputFile);
    // How long a run goes before its progress dialog shows (500 ms).
    void SetProgressDelay(int ms) { m_nProgressDelayMs = ms; }
    // A window-menu command: IDM_ABOUTBOX (low four bits ignored) opens the About box;
    // everything else gets the default processing.
    void OnSysCommand(unsigned nID, long lParam) override;

    CListCtrl m_listResults;
    CIPAddressCtrl* m_ipAddress = nullptr;
    wxString m_strOutputFile; // the output's bare name, as its field shows it
    wxString m_strInputFile;
    wxString m_strOutputPath; // the output's full path, where the run writes
    quarnel::BatchReason m_batchReason = quarnel::BatchReason::None;
    CWebBrowser2* m_browser = nullptr;
    wxIconBundle m_hIcon;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    void OnAddressEnter();
    void OnCharHook(wxKeyEvent& event);
    bool IsInside(const wxWindow* focus, const wxWindow* container) const;

    int m_nProgressDelayMs = 500;
};

} // namespace quarnel::ui
