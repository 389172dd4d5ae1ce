// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The report list on GTK: wxDataViewListCtrl, a GtkTreeView whose rows and cells AT-SPI
// reads.
#include "list_ctrl.h"

namespace quarnel::ui {

// Maps row and column operations that use int indexes and -1 for failure onto a
// wxDataViewListCtrl. CreateListView makes the control with multiple selection, which SetItemState
// needs to select several rows and GetNextItem to step through them. A CListCtrl works on the
// control given to Attach; before that its methods return -1, 0, false or an empty string. Columns
// go in before rows, because InsertItem builds one value for each column present at that moment.
CListView* CreateListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
    return new wxDataViewListCtrl(parent, id, pos, size, wxDV_MULTIPLE | wxBORDER_THEME);
}

int CListCtrl::InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth, int nSubItem) {
    (void)nSubItem; // a list's store keeps one value per column, in column order
    // nCol may equal the column count, which appends; a larger one would leave a gap and is
    // refused.
    if (!m_pCtrl || nCol < 0 || static_cast<unsigned>(nCol) > m_pCtrl->GetColumnCount()) {
        return -1;
    }
    // Any format other than LVCFMT_LEFT gives right alignment, for both heading and cells.
    const wxAlignment align = nFormat == LVCFMT_LEFT ? wxALIGN_LEFT : wxALIGN_RIGHT;
    auto* column = new wxDataViewColumn(heading, new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT, align),
                                        static_cast<unsigned>(nCol), nWidth, align, wxDATAVIEW_COL_RESIZABLE);
    return m_pCtrl->InsertColumn(static_cast<unsigned>(nCol), column) ? nCol : -1;
}

int CListCtrl::GetColumnCount() const {
    return m_pCtrl ? static_cast<int>(m_pCtrl->GetColumnCount()) : 0;
}

wxString CListCtrl::GetColumnHeading(int nCol) const {
    // Also covers a missing control: the count is then 0, so no nCol passes and m_pCtrl is not
    // dereferenced.
    if (nCol < 0 || nCol >= GetColumnCount()) {
        return wxString();
    }
    return m_pCtrl->GetColumn(static_cast<unsigned>(nCol))->GetTitle();
}

int CListCtrl::GetColumnWidth(int nCol) const {
    if (nCol < 0 || nCol >= GetColumnCount()) {
        return 0;
    }
    return m_pCtrl->GetColumn(static_cast<unsigned>(nCol))->GetWidth();
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    // Selection is the one flag looked up; without it nothing matches.
    if (!m_pCtrl || !(nFlags & LVNI_SELECTED)) {
        return -1;
    }
    const int count = GetItemCount();
    // Starts after nItem, so passing each result back in walks the selection: with rows 1 and 3
    // selected, -1 gives 1, 1 gives 3, and 3 gives -1.
    for (int row = nItem < 0 ? 0 : nItem + 1; row < count; ++row) {
        if (m_pCtrl->IsRowSelected(row)) {
            return row;
        }
    }
    return -1;
}

int CListCtrl::InsertItem(int nItem, const wxString& text) {
    if (!m_pCtrl) {
        return -1;
    }
    const int count = GetItemCount();
    // A negative or too large index appends: with 3 rows, both -1 and 9 insert at row 3. Use the
    // returned index for later SetItemText calls, not the one passed in.
    const int row = nItem < 0 || nItem > count ? count : nItem;
    wxVector<wxVariant> values;
    values.push_back(wxVariant(text));
    // The other cells start as empty strings, so the row has a value for every column.
    for (unsigned col = 1; col < m_pCtrl->GetColumnCount(); ++col) {
        values.push_back(wxVariant(wxString()));
    }
    m_pCtrl->InsertItem(static_cast<unsigned>(row), values);
    return row;
}

bool CListCtrl::SetItemText(int nItem, int nSubItem, const wxString& text) {
    if (!m_pCtrl || nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 || nSubItem >= GetColumnCount()) {
        return false;
    }
    m_pCtrl->SetTextValue(text, static_cast<unsigned>(nItem), static_cast<unsigned>(nSubItem));
    return true;
}

wxString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // A bad index gives the same empty string as an empty cell, so the result alone does not show
    // which it was.
    if (!m_pCtrl || nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 || nSubItem >= GetColumnCount()) {
        return wxString();
    }
    return m_pCtrl->GetTextValue(static_cast<unsigned>(nItem), static_cast<unsigned>(nSubItem));
}

int CListCtrl::GetItemCount() const {
    return m_pCtrl ? m_pCtrl->GetItemCount() : 0;
}

bool CListCtrl::SetItemState(int nItem, unsigned nState, unsigned nMask) {
    // -1 passes even on an empty list, while row 0 of an empty list is refused.
    if (!m_pCtrl || nItem < -1 || nItem >= GetItemCount()) {
        return false;
    }
    // A mask without the selection bit asks for no change here, which counts as success.
    if (!(nMask & LVIS_SELECTED)) {
        return true;
    }
    // nState matters only under the mask: nState 0 with nMask LVIS_SELECTED deselects.
    const bool select = (nState & LVIS_SELECTED) != 0;
    if (nItem == -1) {
        if (select) {
            m_pCtrl->SelectAll();
        } else {
            m_pCtrl->UnselectAll();
        }
    } else if (select) {
        m_pCtrl->SelectRow(static_cast<unsigned>(nItem));
    } else {
        m_pCtrl->UnselectRow(static_cast<unsigned>(nItem));
    }
    return true;
}

} // namespace quarnel::ui
