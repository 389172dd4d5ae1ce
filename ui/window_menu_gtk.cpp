// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The window menu on GTK, where an application has no entry in the window manager's: the
// menu that the dialog shows as its context menu (a right click on the dialog, the Menu
// key, Shift+F10), starting with "关闭(&C)".
#include "window_menu.h"

#include "dialog.h"

#include <wx/webview.h>

namespace quarnel::ui {

namespace {

// The menu's Close entry: SC_CLOSE is above the menu ids wx takes, and the stock
// wxID_CLOSE would show a shortcut the dialog does not have.
constexpr int kCloseMenuId = 0x0F06;

bool InsideWebView(const wxWindow* w, const wxWindow* dialog) {
    for (; w && w != dialog; w = w->GetParent()) {
        if (dynamic_cast<const wxWebView*>(w)) {
            return true;
        }
    }
    return false;
}

} // namespace

CMenu::CMenu() : m_pMenu(std::make_unique<wxMenu>()) {
    m_pMenu->Append(kCloseMenuId, wxString::FromUTF8("关闭(&C)"));
}

CMenu::~CMenu() = default;

bool CMenu::AppendMenu(unsigned nFlags, unsigned nIDNewItem, const wxString& newItem) {
    if (nFlags & MF_SEPARATOR) {
        return m_pMenu->AppendSeparator() != nullptr;
    }
    return m_pMenu->Append(static_cast<int>(nIDNewItem), newItem) != nullptr;
}

CMenu* CDialog::GetSystemMenu(bool bRevert) {
    (void)bRevert;
    if (!m_pSystemMenu) {
        m_pSystemMenu = std::make_unique<CMenu>();
        m_pSystemMenu->GetMenu()->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            OnSysCommand(e.GetId() == kCloseMenuId ? SC_CLOSE : static_cast<unsigned>(e.GetId()), 0);
        });
    }
    return m_pSystemMenu.get();
}

void CDialog::OnSysCommand(unsigned nID, long lParam) {
    (void)lParam;
    if ((nID & 0xFFF0) == SC_CLOSE) {
        Close();
    }
}

// The context menu (right click on the dialog, the Menu key, Shift+F10) is the window
// menu. A web page keeps its own context menu.
void CDialog::BindWindowMenu() {
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (InsideWebView(dynamic_cast<wxWindow*>(event.GetEventObject()), this)) {
            event.Skip();
            return;
        }
        wxPoint pos = event.GetPosition();
        pos = pos == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(pos);
        PopupMenu(GetSystemMenu(false)->GetMenu(), pos);
    });
}

} // namespace quarnel::ui
