// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The main dialog: template, data exchange, initialisation, keys, the window menu, the
// single lookup and the batch commands.
#include "quarnel_dlg.h"

#include "about_dlg.h"
#include "app_icon.h"
#include "display_text.h"
#include "file_path.h"
#include "ip_address_ctrl.h"
#include "message_box.h"
#include "resource.h"
#include "string_table.h"
#include "web_browser2.h"

#include <file_identity.h>
#include <ip_locator.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quarnel::ui {

namespace {

const TemplateItem kMainItems[] = {
    {IDC_IP_ADDRESS, ItemKind::IpAddress, "IPAddress1", 53, 25, 85, 13, "输入IP"},
    {IDC_QUERY_ONE, ItemKind::PushButton, "查询", 53, 45, 44, 14, "单个查询"},
    {IDC_RESULT_LIST, ItemKind::ListView, "List2", 6, 133, 331, 182, "查询结果"},
    {IDC_BROWSER, ItemKind::Browser, nullptr, 6, 71, 331, 58, "网页"},
    {wxID_STATIC, ItemKind::GroupBox, "批量查询", 146, 7, 191, 60, nullptr},
    {IDC_CHOOSE_INPUT, ItemKind::PushButton, "选择输入文件", 246, 26, 54, 18, nullptr},
    {wxID_STATIC, ItemKind::Text, "IP文件必须为一行一个IP", 154, 15, 89, 8, nullptr},
    {IDC_INPUT_PATH, ItemKind::Edit, nullptr, 153, 29, 89, 14, "输入文件"},
    {IDC_OUTPUT_PATH, ItemKind::Edit, nullptr, 153, 50, 89, 14, "输出文件"},
    {IDC_CHOOSE_OUTPUT, ItemKind::PushButton, "选择输出文件", 246, 46, 54, 18, nullptr},
    {wxID_STATIC, ItemKind::GroupBox, "单个查询", 6, 7, 136, 60, nullptr},
    {IDC_QUERY_BATCH, ItemKind::PushButton, "查询", 300, 26, 36, 37, "批量查询"},
    {wxID_STATIC, ItemKind::Text, "输入IP", 13, 28, 27, 10, nullptr},
};

// The full path a file dialog chose. Built from its folder and name: GetPath() can be
// empty while those two are set (wxWidgets 3.2 on GTK under wxTEST_DIALOG).
wxString ChosenPath(const wxFileDialog& dlg) {
    const wxString path = dlg.GetPath();
    if (!path.empty()) {
        return path;
    }
    if (dlg.GetFilename().empty()) {
        return wxString();
    }
    return wxFileName(dlg.GetDirectory(), dlg.GetFilename()).GetFullPath();
}

// What the dialog tells when a run fails, in its own words.
wxString BatchFailureText(quarnel::BatchReason reason, const wxString& input, const wxString& output) {
    using quarnel::BatchReason;
    switch (reason) {
    case BatchReason::InputUnreadable: return wxString::FromUTF8("无法读取输入文件\n") + input;
    case BatchReason::OutputUnwritable: return wxString::FromUTF8("无法写入输出文件\n") + output;
    case BatchReason::SameFile:
    case BatchReason::SameFileAcrossMounts: return wxString::FromUTF8("输入文件和输出文件是同一个文件");
    case BatchReason::OutputIsDatabase:
    case BatchReason::OutputIsDatabaseAcrossMounts: return wxString::FromUTF8("输出文件不能是数据库文件");
    case BatchReason::Stopped: return wxString::FromUTF8("查询已停止，已写入的结果留在输出文件中");
    case BatchReason::None: break;
    }
    return wxString::FromUTF8("查询失败");
}

// Creates the file, or truncates it to zero length; the error text when it cannot.
bool CreateEmptyFile(const wxString& path, wxString* error) {
    errno = 0;
    std::ofstream out(FilePath(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        *error = wxString::FromUTF8(errno ? std::strerror(errno) : "cannot be created");
        return false;
    }
    return true;
}

} // namespace

const DialogTemplate kMainTemplate = {"Quarnel", 347, 322, kMainItems, std::size(kMainItems)};

CQuarnelDlg::CQuarnelDlg(wxWindow* pParent) : CDialog(kMainTemplate, pParent), m_hIcon(LoadMainIcons()) {
    Bind(wxEVT_CHAR_HOOK, &CQuarnelDlg::OnCharHook, this);
    // The message map: each control's command to its handler, which takes no arguments.
    const auto command = [this](void (CQuarnelDlg::*handler)()) {
        return [this, handler](wxCommandEvent&) { (this->*handler)(); };
    };
    Bind(wxEVT_BUTTON, command(&CQuarnelDlg::OnQueryOne), IDC_QUERY_ONE);
    Bind(wxEVT_BUTTON, command(&CQuarnelDlg::OnChooseInput), IDC_CHOOSE_INPUT);
    Bind(wxEVT_BUTTON, command(&CQuarnelDlg::OnChooseOutput), IDC_CHOOSE_OUTPUT);
    Bind(wxEVT_BUTTON, command(&CQuarnelDlg::OnQueryBatch), IDC_QUERY_BATCH);
    Bind(wxEVT_TEXT_ENTER, command(&CQuarnelDlg::OnAddressEnter), IDC_IP_ADDRESS);
}

// Enter in the address control runs the query, then selects the address so that the next
// one typed replaces it.
void CQuarnelDlg::OnAddressEnter() {
    OnQueryOne();
    m_ipAddress->SelectForRetyping();
}

CQuarnelDlg::~CQuarnelDlg() = default;

void CQuarnelDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_RESULT_LIST, m_listResults);
    DDX_Control(pDX, IDC_IP_ADDRESS, m_ipAddress);
    DDX_Text(pDX, IDC_OUTPUT_PATH, m_strOutputFile);
    DDX_Text(pDX, IDC_INPUT_PATH, m_strInputFile);
    DDX_Control(pDX, IDC_BROWSER, m_browser);
}

bool CQuarnelDlg::OnInitDialog() {
    CDialog::OnInitDialog(); // attaches the wrappers and fills the fields
    // The window menu gets a separator and the About entry.
    if (CMenu* pSysMenu = GetSystemMenu(false)) {
        const wxString strAboutMenu = LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }
    SetIcons(m_hIcon);
    m_listResults.InsertColumn(0, "ip", LVCFMT_LEFT, 100, 0);
    m_listResults.InsertColumn(1, wxString::FromUTF8("地址"), LVCFMT_LEFT, 200, 1);
    m_browser->Navigate(kPageAddress);
    m_ipAddress->SetFocus();
    return true;
}

void CQuarnelDlg::OnSysCommand(unsigned nID, long lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.ShowModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

bool CQuarnelDlg::IsInside(const wxWindow* focus, const wxWindow* container) const {
    for (const wxWindow* w = focus; w && container; w = w->GetParent()) {
        if (w == container) {
            return true;
        }
    }
    return false;
}

// Esc closes the dialog. Enter runs the single query from the address control and never
// ends the dialog; on a button it presses that button. Inside the web panel the page
// gets both keys first.
void CQuarnelDlg::OnCharHook(wxKeyEvent& event) {
    const wxWindow* focus = wxWindow::FindFocus();
    if (IsInside(focus, m_browser)) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        OnCancel();
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        if (IsInside(focus, m_ipAddress)) {
            OnQueryOne();
            m_ipAddress->SelectForRetyping(); // the next address typed replaces this one
        } else if (dynamic_cast<const wxButton*>(focus)) {
            event.Skip();
        }
        return;
    }
    event.Skip();
}

void CQuarnelDlg::OnQueryOne() {
    UpdateData(true);
    char szResult[kLocationBufferSize] = {};
    CIpLocator locator;

    std::uint32_t dwAddress = 0;
    m_ipAddress->GetAddress(dwAddress);
    char szAddress[16];
    quarnel::FormatAddress(dwAddress, szAddress);

    // The database by its bare name, in the current directory; the fallback text and the
    // filler rule are GetLocationText's.
    locator.Open(kDatabaseFileName);
    GetLocationText(locator, szAddress, szResult);
    locator.Close();

    int nItem = m_listResults.GetNextItem(-1, LVNI_SELECTED);
    if (nItem < 0) {
        nItem = 0;
    }
    m_listResults.InsertItem(nItem, wxString::FromAscii(szAddress));
    m_listResults.SetItemText(nItem, 1, FromCp936(szResult));
    UpdateData(false);
}

// The open dialog never changes the current directory, so "qqwry.dat" is still found
// after a file was chosen elsewhere.
void CQuarnelDlg::OnChooseInput() {
    wxFileDialog dlgFile(this, wxString::FromUTF8("打开"), wxString(), wxString(),
                         wxString::FromUTF8("所有文件(*.*)|*.*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlgFile.ShowModal() == wxID_OK) {
        m_strInputFile = ChosenPath(dlgFile);
        UpdateData(false);
    }
}

// The output is created (or truncated) at once, at the full path chosen; its field shows
// the bare name. Cancel empties the field.
void CQuarnelDlg::OnChooseOutput() {
    wxFileDialog dlgFile(this, wxString::FromUTF8("我的文件保存对话框"), wxString(), wxString(),
                         "Text Files(*.txt)|*.txt|All Files(*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    dlgFile.SetFilterIndex(0);
    wxString strPath;
    while (dlgFile.ShowModal() == wxID_OK) {
        wxFileName name(ChosenPath(dlgFile));
        if (!name.HasExt()) {
            // The default extension; a file of that name is asked about as the dialog
            // asks about the name typed.
            name.SetExt("txt");
            if (name.FileExists() &&
                wxMessageBox(wxString::Format(wxString::FromUTF8("%s 已存在。\n要替换它吗？"), name.GetFullName()),
                             wxString::FromUTF8("我的文件保存对话框"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING,
                             this) != wxYES) {
                continue;
            }
        }
        strPath = name.GetFullPath();
        break;
    }
    if (!strPath.empty()) {
        // Creating the output truncates it at once: the batch run's refusals, asked now.
        const quarnel::BatchReason refused = quarnel::RefusedOutput(quarnel::IdentityOfPath(FilePath(strPath)),
                                                                    quarnel::IdentityOfPath(FilePath(m_strInputFile)),
                                                                    quarnel::IdentityOfPath(kDatabaseFileName));
        if (refused != quarnel::BatchReason::None) {
            MessageBox(this, BatchFailureText(refused, m_strInputFile, strPath));
            return;
        }
        wxString error;
        if (!CreateEmptyFile(strPath, &error)) {
            // As when the file cannot be created: the field keeps what it had.
            MessageBox(this, wxString::FromUTF8("无法创建输出文件\n") + strPath + "\n" + error);
            return;
        }
    }
    m_strOutputPath = strPath;
    m_strOutputFile = strPath.empty() ? wxString() : wxFileName(strPath).GetFullName();
    UpdateData(false);
}

void CQuarnelDlg::OnQueryBatch() {
    if (!m_strInputFile.empty() && !m_strOutputFile.empty()) {
        if (RunBatch(m_strInputFile)) {
            m_strInputFile.clear();
            m_strOutputFile.clear();
            m_strOutputPath.clear();
            UpdateData(false);
            MessageBox(this, wxString::FromUTF8("查询结束"));
        } else {
            // A failed or stopped run keeps both fields, so the user can correct and retry.
            MessageBox(this, BatchFailureText(m_batchReason, m_strInputFile, m_strOutputPath));
        }
    } else {
        MessageBox(this, wxString::FromUTF8("请选择输入输出文件"));
    }
}

// The run stays on this thread, as the dialog's other commands do; its progress dialog
// keeps the window painted and offers the button that stops it.
int CQuarnelDlg::RunBatch(const wxString& strInputFile) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::unique_ptr<wxProgressDialog> progress;
    const quarnel::BatchProgressFn onProgress = [&](const quarnel::BatchProgress& p) {
        if (!progress) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            if (elapsed.count() < m_nProgressDelayMs) {
                return true;
            }
            progress = std::make_unique<wxProgressDialog>(
                wxString::FromUTF8("批量查询"), wxString::FromUTF8("正在查询……"), 1000, this,
                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME | wxPD_AUTO_HIDE);
        }
        const int permille =
            p.inputSize ? static_cast<int>(std::min<std::uint64_t>(999, p.bytesRead * 1000 / p.inputSize)) : 0;
        return progress->Update(
            permille, wxString::Format(wxString::FromUTF8("已查询 %llu 行"), static_cast<unsigned long long>(p.lines)));
    };
    m_batchReason = quarnel::BatchReason::None;
    const int ok = quarnel::RunBatchOnFiles(FilePath(strInputFile), FilePath(m_strOutputPath), kDatabaseFileName,
                                            onProgress, &m_batchReason);
    progress.reset();
    return ok;
}

} // namespace quarnel::ui
