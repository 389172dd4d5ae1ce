// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The report list on MSW: the platform's SysListView32, through wxListCtrl's report view.
#include "list_ctrl.h"

namespace quarnel::ui {

CListView* CreateListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
    auto* list = new wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxBORDER_THEME);
    // wxListCtrl adds full-row selection, label tips and header drag and drop; the list is a
    // plain report view, as the system's own dialogs make one.
    ::SendMessageW(static_cast<HWND>(list->GetHWND()), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, 0);
    return list;
}

int CListCtrl::InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth, int nSubItem) {
    if (!m_pCtrl) {
        return -1;
    }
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
    if (!m_pCtrl || !m_pCtrl->GetColumn(nCol, column)) {
        return wxString();
    }
    return column.GetText();
}

int CListCtrl::GetColumnWidth(int nCol) const {
    return m_pCtrl ? m_pCtrl->GetColumnWidth(nCol) : 0;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    if (!m_pCtrl) {
        return -1;
    }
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
    if (!m_pCtrl) {
        return false;
    }
    LVITEMW item{};
    item.stateMask = nMask;
    item.state = nState;
    return ::SendMessageW(static_cast<HWND>(m_pCtrl->GetHWND()), LVM_SETITEMSTATE, static_cast<WPARAM>(nItem),
                          reinterpret_cast<LPARAM>(&item)) != 0;
}

} // namespace quarnel::ui
