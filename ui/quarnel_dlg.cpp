// The main dialog: template, data exchange, initialisation, keys, and the single lookup.
#include "quarnel_dlg.h"

#include "about_dlg.h"
#include "app_icon.h"
#include "ip_address_ctrl.h"
#include "resource.h"
#include "web_browser2.h"

#include <ip_locator.h>

#include <wx/button.h>

#include <cstdint>
#include <memory>

namespace quarnel::ui {

namespace {

// The database every lookup opens, by its bare name in the current directory.
constexpr char kDatabaseName[] = "qqwry.dat";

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

} // namespace

const DialogTemplate kMainTemplate = {"Quarnel", 347, 322, kMainItems, std::size(kMainItems)};

CQuarnelDlg::CQuarnelDlg(wxWindow* pParent) : m_hIcon(LoadMainIcons()) {
    Create(pParent, wxID_ANY, wxString::FromUTF8(kMainTemplate.caption), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetFont(DialogFont()); // before the controls, so dialog units and children follow it
    SetClientSize(ConvertDialogToPixels(wxSize(kMainTemplate.cx, kMainTemplate.cy)));
    CreateTemplateControls(this, kMainTemplate);
    Centre();

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        if (!m_bInitDone) {
            m_bInitDone = true;
            OnInitDialog();
        }
    });
    Bind(wxEVT_CHAR_HOOK, &CQuarnelDlg::OnCharHook, this);
    Bind(wxEVT_CONTEXT_MENU, &CQuarnelDlg::OnContextMenu, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnQueryOne(); }, IDC_QUERY_ONE);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnQueryOne(); }, IDC_IP_ADDRESS);
}

CQuarnelDlg::~CQuarnelDlg() = default;

bool CQuarnelDlg::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx{this, bSaveAndValidate};
    DoDataExchange(&dx);
    return true;
}

void CQuarnelDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_RESULT_LIST, m_listResults);
    DDX_Control(pDX, IDC_IP_ADDRESS, m_ipAddress);
    DDX_Text(pDX, IDC_OUTPUT_PATH, m_strOutputFile);
    DDX_Text(pDX, IDC_INPUT_PATH, m_strInputFile);
    DDX_Control(pDX, IDC_BROWSER, m_browser);
}

bool CQuarnelDlg::OnInitDialog() {
    UpdateData(false); // attaches the wrappers and fills the fields
#if defined(__WXMSW__)
    // The window menu gets a separator and the About entry.
    if (wxMenu* pSysMenu = MSWGetSystemMenu()) {
        const wxString strAboutMenu = LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendSeparator();
            pSysMenu->Append(IDM_ABOUTBOX, strAboutMenu);
        }
    }
#endif
    SetIcons(m_hIcon);
    m_listResults.InsertColumn(0, "ip", LVCFMT_LEFT, 100, 0);
    m_listResults.InsertColumn(1, wxString::FromUTF8("地址"), LVCFMT_LEFT, 200, 1);
    m_browser->Navigate(kPageAddress);
    m_ipAddress->SetFocus();
    return true;
}

void CQuarnelDlg::OnCancel() { EndDialog(wxID_CANCEL); }

wxMenu* CQuarnelDlg::CreateSystemMenu() const {
    auto* menu = new wxMenu;
    menu->Append(wxID_CLOSE, wxString::FromUTF8("关闭(&C)")); // SC_CLOSE is no menu id wx takes
    const wxString strAboutMenu = LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.empty()) {
        menu->AppendSeparator();
        menu->Append(IDM_ABOUTBOX, strAboutMenu);
    }
    return menu;
}

// GTK gives an application no entry in the window manager's menu, so the dialog's own
// context menu (right click on the dialog, the Menu key, Shift+F10) carries it. The web
// panel keeps its own context menu.
void CQuarnelDlg::OnContextMenu(wxContextMenuEvent& event) {
    const auto* origin = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (IsInside(origin, m_browser) && origin != m_browser) {
        event.Skip();
        return;
    }
    std::unique_ptr<wxMenu> menu(CreateSystemMenu());
    menu->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        OnSysCommand(e.GetId() == wxID_CLOSE ? SC_CLOSE : static_cast<unsigned>(e.GetId()), 0);
    });
    wxPoint pos = event.GetPosition();
    pos = pos == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(pos);
    PopupMenu(menu.get(), pos);
}

void CQuarnelDlg::OnSysCommand(unsigned nID, long lParam) {
    (void)lParam;
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.ShowModal();
    } else if ((nID & 0xFFF0) == SC_CLOSE) {
        Close();
    }
}

bool CQuarnelDlg::IsInside(const wxWindow* focus, const wxWindow* container) const {
    for (const wxWindow* w = focus; w && container; w = w->GetParent())
        if (w == container)
            return true;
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
        if (IsInside(focus, m_ipAddress))
            OnQueryOne();
        else if (dynamic_cast<const wxButton*>(focus))
            event.Skip();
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

    locator.Open(kDatabaseName);
    GetLocationText(locator, szAddress, szResult); // fallback text and filler rule included
    locator.Close();

    int nItem = m_listResults.GetNextItem(-1, LVNI_SELECTED);
    if (nItem < 0)
        nItem = 0;
    m_listResults.InsertItem(nItem, wxString::FromAscii(szAddress));
    m_listResults.SetItemText(nItem, 1, FromCp936(szResult));
    UpdateData(false);
}

} // namespace quarnel::ui
