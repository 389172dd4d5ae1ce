// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The report list: CListCtrl's row operations over the platform's list control, the
// platform's own SysListView32 on MSW (list_ctrl_msw.cpp), a GtkTreeView elsewhere, whose
// rows and cells AT-SPI reads (list_ctrl_gtk.cpp).
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#if defined(__WXMSW__)
#include <wx/listctrl.h>
#include <wx/msw/wrapwin.h>

#include <commctrl.h> // after wrapwin.h, which brings windows.h as wx wants it
#else
#include <wx/dataview.h>

// The platform's values that the dialogs use, where <commctrl.h> does not give them.
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVNI_SELECTED = 0x0002;
inline constexpr unsigned LVIS_SELECTED = 0x0002;
#endif

namespace quarnel::ui {

#if defined(__WXMSW__)
using CListView = wxListCtrl; // SysListView32 in report mode, with no extended styles
#else
using CListView = wxDataViewListCtrl; // GtkTreeView: rows and cells readable through AT-SPI
#endif

// A report list's row operations over the platform's list control.
class CListCtrl {
public:
    void Attach(CListView* pCtrl) { m_pCtrl = pCtrl; }
    CListView* GetCtrl() const { return m_pCtrl; }

    // Adds column nCol with its heading and width in pixels; returns its index or -1.
    int InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth, int nSubItem);
    int GetColumnCount() const;
    wxString GetColumnHeading(int nCol) const;
    int GetColumnWidth(int nCol) const;
    // The first row after nItem (-1: from the top) that has the flag, or -1.
    int GetNextItem(int nItem, int nFlags) const;
    // Inserts a row at nItem (later rows move down) with text in column 0; its index.
    int InsertItem(int nItem, const wxString& text);
    bool SetItemText(int nItem, int nSubItem, const wxString& text);
    wxString GetItemText(int nItem, int nSubItem) const;
    int GetItemCount() const;
    // Sets the bits of nMask (LVIS_SELECTED) to those of nState, in row nItem or, for -1,
    // in every row.
    bool SetItemState(int nItem, unsigned nState, unsigned nMask);

private:
    CListView* m_pCtrl = nullptr;
};

// The platform's report list for a template (multiple selection, themed border).
CListView* CreateListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

} // namespace quarnel::ui
