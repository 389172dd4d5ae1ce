// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The class-library layer on MSW: the report list is the platform's SysListView32 (through
// wxListCtrl's report view), the window menu is the system menu and its commands arrive
// as WM_SYSCOMMAND, the string table is the program's own resource.

#include "class_lib.h"

#include <wx/app.h>

namespace quarnel::ui {

// ---- The report list -------------------------------------------------------------------

CListView* CreateListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
    auto* list = new wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxBORDER_THEME);
    // wxListCtrl adds full-row selection, label tips and header drag and drop; the list is a
    // plain report view, as the system's own dialogs make one.
    ::SendMessageW(static_cast<HWND>(list->GetHWND()), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, 0);
    return list;
}

int CListCtrl::InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth, int nSubItem) {
    if (!m_pCtrl)
        return -1;
    const wxListColumnFormat format = nFormat == LVCFMT_LEFT ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT;
    const int index = static_cast<int>(m_pCtrl->InsertColumn(nCol, heading, format, nWidth));
    // wxListCtrl keeps the column count that its row operations check, but it leaves the
    // column's sub-item to the list.
    if (index >= 0 && nSubItem >= 0) {
        LVCOLUMNW column{};
        column.mask = LVCF_SUBITEM;
        column.iSubItem = nSubItem;
        ::SendMessageW(static_cast<HWND>(m_pCtrl->GetHWND()), LVM_SETCOLUMNW, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&column));
    }
    return index;
}

int CListCtrl::GetColumnCount() const {
    return m_pCtrl ? m_pCtrl->GetColumnCount() : 0;
}

wxString CListCtrl::GetColumnHeading(int nCol) const {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    if (!m_pCtrl || !m_pCtrl->GetColumn(nCol, column))
        return wxString();
    return column.GetText();
}

int CListCtrl::GetColumnWidth(int nCol) const {
    return m_pCtrl ? m_pCtrl->GetColumnWidth(nCol) : 0;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    if (!m_pCtrl)
        return -1;
    return static_cast<int>(::SendMessageW(static_cast<HWND>(m_pCtrl->GetHWND()), LVM_GETNEXTITEM,
                                           static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
}

int CListCtrl::InsertItem(int nItem, const wxString& text) {
    return m_pCtrl ? static_cast<int>(m_pCtrl->InsertItem(nItem, text)) : -1;
}

bool CListCtrl::SetItemText(int nItem, int nSubItem, const wxString& text) {
    return m_pCtrl && m_pCtrl->SetItem(nItem, nSubItem, text);
}

wxString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    return m_pCtrl ? m_pCtrl->GetItemText(nItem, nSubItem) : wxString();
}

int CListCtrl::GetItemCount() const {
    return m_pCtrl ? m_pCtrl->GetItemCount() : 0;
}

bool CListCtrl::SetItemState(int nItem, unsigned nState, unsigned nMask) {
    if (!m_pCtrl)
        return false;
    LVITEMW item{};
    item.stateMask = nMask;
    item.state = nState;
    return ::SendMessageW(static_cast<HWND>(m_pCtrl->GetHWND()), LVM_SETITEMSTATE, static_cast<WPARAM>(nItem),
                          reinterpret_cast<LPARAM>(&item)) != 0;
}

// ---- The window menu -------------------------------------------------------------------

bool CMenu::AppendMenu(unsigned nFlags, unsigned nIDNewItem, const wxString& newItem) {
    const wchar_t* text = (nFlags & MF_SEPARATOR) ? nullptr : newItem.wc_str();
    return ::AppendMenuW(static_cast<HMENU>(m_hMenu), nFlags, nIDNewItem, text) != 0;
}

CMenu* CDialog::GetSystemMenu(bool bRevert) {
    const HMENU hMenu = ::GetSystemMenu(static_cast<HWND>(GetHWND()), bRevert ? TRUE : FALSE);
    if (!hMenu) {
        m_pSystemMenu.reset();
        return nullptr;
    }
    if (!m_pSystemMenu || m_pSystemMenu->m_hMenu != hMenu)
        m_pSystemMenu = std::make_unique<CMenu>(hMenu);
    return m_pSystemMenu.get();
}

void CDialog::OnSysCommand(unsigned nID, long lParam) {
    wxDialog::MSWWindowProc(WM_SYSCOMMAND, nID, static_cast<WXLPARAM>(lParam));
}

WXLRESULT CDialog::MSWWindowProc(WXUINT nMsg, WXWPARAM wParam, WXLPARAM lParam) {
    if (nMsg == WM_SYSCOMMAND) {
        OnSysCommand(static_cast<unsigned>(wParam), static_cast<long>(lParam));
        return 0;
    }
    return wxDialog::MSWWindowProc(nMsg, wParam, lParam);
}

void CDialog::BindWindowMenu() {} // MSWWindowProc sees WM_SYSCOMMAND

// ---- Strings and accessibility ---------------------------------------------------------

wxString LoadString(int nID) {
    // With no buffer, LoadStringW gives the resource's own text and its length.
    const wchar_t* text = nullptr;
    const int length =
        ::LoadStringW(::GetModuleHandleW(nullptr), static_cast<UINT>(nID), reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? wxString(text, static_cast<std::size_t>(length)) : wxString();
}

void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description) {
    (void)description;
    if (window)
        window->SetName(name);
}

// The wide name, which no ANSI code page narrows.
std::filesystem::path FilePath(const wxString& name) {
    return std::filesystem::path(name.ToStdWstring());
}

} // namespace quarnel::ui
