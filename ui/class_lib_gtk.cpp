// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The class-library layer where the platform is not MSW (GTK): the report list on
// wxDataViewListCtrl, the window menu as the dialog's context menu, accessible names on
// the ATK objects, the string table in code.

#include "class_lib.h"

#include "resource.h"

#include <wx/webview.h>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace quarnel::ui {

namespace {

// The menu's Close entry: SC_CLOSE is above the menu ids wx takes, and the stock
// wxID_CLOSE would show a shortcut the dialog does not have.
constexpr int kCloseMenuId = 0x0F06;

// Walks up the parent chain from w and stops before the dialog itself. A null w, as when the
// event's source is not a window, gives false, so BindWindowMenu then shows the window menu.
bool InsideWebView(const wxWindow* w, const wxWindow* dialog) {
    for (; w && w != dialog; w = w->GetParent())
        if (dynamic_cast<const wxWebView*>(w))
            return true;
    return false;
}

} // namespace

// ---- The report list -------------------------------------------------------------------

CListView* CreateListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
    // The parent owns the control, as with other wx child windows. wxDV_MULTIPLE lets several rows
    // be selected at once, which GetNextItem and SetItemState(-1, ...) count on.
    return new wxDataViewListCtrl(parent, id, pos, size, wxDV_MULTIPLE | wxBORDER_THEME);
}

int CListCtrl::InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth, int nSubItem) {
    (void)nSubItem; // a list's store keeps one value per column, in column order
    // nCol may equal the column count, which appends: with 2 columns, 2 is accepted and 3 gives
    // -1.
    if (!m_pCtrl || nCol < 0 || static_cast<unsigned>(nCol) > m_pCtrl->GetColumnCount())
        return -1;
    // Any format other than LVCFMT_LEFT is right-aligned, the same choice as in the MSW layer.
    const wxAlignment align = nFormat == LVCFMT_LEFT ? wxALIGN_LEFT : wxALIGN_RIGHT;
    // nCol is passed both as the column's place and as the index of its value in the store. The
    // "string" type must match the wxString variants that InsertItem puts in each row, and an
    // inert cell cannot be edited. The control takes ownership of the column, and the column that
    // of its renderer.
    auto* column = new wxDataViewColumn(heading, new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT, align),
                                        static_cast<unsigned>(nCol), nWidth, align, wxDATAVIEW_COL_RESIZABLE);
    return m_pCtrl->InsertColumn(static_cast<unsigned>(nCol), column) ? nCol : -1;
}

int CListCtrl::GetColumnCount() const {
    return m_pCtrl ? static_cast<int>(m_pCtrl->GetColumnCount()) : 0;
}

wxString CListCtrl::GetColumnHeading(int nCol) const {
    // GetColumnCount gives 0 when no control is attached, so this range check also keeps the line
    // below from using a null m_pCtrl.
    if (nCol < 0 || nCol >= GetColumnCount())
        return wxString();
    return m_pCtrl->GetColumn(static_cast<unsigned>(nCol))->GetTitle();
}

int CListCtrl::GetColumnWidth(int nCol) const {
    if (nCol < 0 || nCol >= GetColumnCount())
        return 0;
    return m_pCtrl->GetColumn(static_cast<unsigned>(nCol))->GetWidth();
}

// Searches strictly after nItem, and a negative nItem starts at row 0. With rows 1 and 3 selected,
// -1 gives 1, 1 gives 3, and 3 gives -1, which ends the caller's loop. Searches without
// LVNI_SELECTED find nothing.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    if (!m_pCtrl || !(nFlags & LVNI_SELECTED))
        return -1;
    const int count = GetItemCount();
    for (int row = nItem < 0 ? 0 : nItem + 1; row < count; ++row)
        if (m_pCtrl->IsRowSelected(row))
            return row;
    return -1;
}

int CListCtrl::InsertItem(int nItem, const wxString& text) {
    if (!m_pCtrl)
        return -1;
    const int count = GetItemCount();
    // A place outside the list means the end: with 3 rows, both -1 and 10 insert at row 3. Callers
    // should use the returned row for SetItemText, not the one they asked for.
    const int row = nItem < 0 || nItem > count ? count : nItem;
    wxVector<wxVariant> values;
    values.push_back(wxVariant(text));
    // The row needs one value per column, so the others start empty and SetItemText fills them
    // later. The number is taken from the columns present now, so columns are to be inserted
    // before rows.
    for (unsigned col = 1; col < m_pCtrl->GetColumnCount(); ++col)
        values.push_back(wxVariant(wxString()));
    m_pCtrl->InsertItem(static_cast<unsigned>(row), values);
    return row;
}

bool CListCtrl::SetItemText(int nItem, int nSubItem, const wxString& text) {
    // The indexes are checked while still signed; a negative one cast to unsigned would become a
    // huge row or column number.
    if (!m_pCtrl || nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 || nSubItem >= GetColumnCount())
        return false;
    m_pCtrl->SetTextValue(text, static_cast<unsigned>(nItem), static_cast<unsigned>(nSubItem));
    return true;
}

wxString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    if (!m_pCtrl || nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 || nSubItem >= GetColumnCount())
        return wxString();
    return m_pCtrl->GetTextValue(static_cast<unsigned>(nItem), static_cast<unsigned>(nSubItem));
}

int CListCtrl::GetItemCount() const {
    return m_pCtrl ? m_pCtrl->GetItemCount() : 0;
}

// Selection is the one state handled here. An nItem of -1 addresses all rows, and a mask without
// LVIS_SELECTED changes nothing but still reports success.
bool CListCtrl::SetItemState(int nItem, unsigned nState, unsigned nMask) {
    if (!m_pCtrl || nItem < -1 || nItem >= GetItemCount())
        return false;
    if (!(nMask & LVIS_SELECTED))
        return true;
    const bool select = (nState & LVIS_SELECTED) != 0;
    if (nItem == -1) {
        if (select)
            m_pCtrl->SelectAll();
        else
            m_pCtrl->UnselectAll();
    } else if (select) {
        m_pCtrl->SelectRow(static_cast<unsigned>(nItem));
    } else {
        m_pCtrl->UnselectRow(static_cast<unsigned>(nItem));
    }
    return true;
}

// ---- The window menu -------------------------------------------------------------------

CMenu::CMenu() : m_pMenu(std::make_unique<wxMenu>()) {
    m_pMenu->Append(kCloseMenuId, wxString::FromUTF8("关闭(&C)"));
}

CMenu::~CMenu() = default;

// For a separator the id and text are ignored. Ids of other entries must differ from kCloseMenuId,
// which GetSystemMenu's handler turns into SC_CLOSE.
bool CMenu::AppendMenu(unsigned nFlags, unsigned nIDNewItem, const wxString& newItem) {
    if (nFlags & MF_SEPARATOR)
        return m_pMenu->AppendSeparator() != nullptr;
    return m_pMenu->Append(static_cast<int>(nIDNewItem), newItem) != nullptr;
}

CMenu* CDialog::GetSystemMenu(bool bRevert) {
    (void)bRevert;
    // The menu is made on first use and kept, so entries appended by the caller are still there
    // when the context menu opens. The dialog owns it, so callers must not delete the returned
    // pointer.
    if (!m_pSystemMenu) {
        m_pSystemMenu = std::make_unique<CMenu>();
        // Capturing this is sound because the menu is a member of the dialog and does not outlive
        // it. Close is translated back to SC_CLOSE; other ids reach OnSysCommand unchanged.
        m_pSystemMenu->GetMenu()->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            OnSysCommand(e.GetId() == kCloseMenuId ? SC_CLOSE : static_cast<unsigned>(e.GetId()), 0);
        });
    }
    return m_pSystemMenu.get();
}

void CDialog::OnSysCommand(unsigned nID, long lParam) {
    (void)lParam;
    // The low four bits are masked off, as is usual for WM_SYSCOMMAND ids, so an appended entry
    // must not differ from SC_CLOSE in those bits alone. Overrides should pass ids they do not
    // handle on to this method, or Close stops working.
    if ((nID & 0xFFF0) == SC_CLOSE)
        Close();
}

// The context menu (right click on the dialog, the Menu key, Shift+F10) is the window
// menu. A web page keeps its own context menu.
void CDialog::BindWindowMenu() {
    // Context menu events travel up from child controls, so this one handler also serves clicks on
    // the controls. Skip() leaves the event to the web view's own processing.
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (InsideWebView(dynamic_cast<wxWindow*>(event.GetEventObject()), this)) {
            event.Skip();
            return;
        }
        wxPoint pos = event.GetPosition();
        // A menu opened from the keyboard has no position and carries wxDefaultPosition. It must
        // pass through unconverted, since ScreenToClient would turn it into an ordinary point and
        // PopupMenu would no longer choose the place itself.
        pos = pos == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(pos);
        PopupMenu(GetSystemMenu(false)->GetMenu(), pos);
    });
}

// ---- Strings and accessibility ---------------------------------------------------------

wxString LoadString(int nID) {
    // An id without a case here gives an empty string, so a new string needs its own case as well
    // as its entry in the MSW resource.
    switch (nID) {
    case IDS_ABOUTBOX: return wxString::FromUTF8(QUARNEL_ABOUT_MENU_TEXT);
    default: return wxString();
    }
}

void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description) {
    if (!window)
        return;
#if defined(__WXGTK__)
    // GTK itself is loaded with wxWidgets; its development headers are not needed here.
    using GetAccessibleFn = void* (*)(void*);
    using SetTextFn = void (*)(void*, const char*);
    // The symbols are looked up once, on the first call, among the libraries already loaded in the
    // process. Without the first two no name can be set; the description function is optional.
    static const auto getAccessible =
        reinterpret_cast<GetAccessibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetTextFn>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    static const auto setDescription = reinterpret_cast<SetTextFn>(dlsym(RTLD_DEFAULT, "atk_object_set_description"));
    if (!getAccessible || !setName)
        return;
    void* widget = window->GetHandle();
    // The handle of a wxDataViewCtrl is the scrolled container around the list. The name must go
    // on the inner tree view, the widget that takes the focus.
    if (auto* list = dynamic_cast<wxDataViewCtrl*>(window))
        widget = list->GtkGetTreeView();
    void* accessible = widget ? getAccessible(widget) : nullptr;
    if (!accessible)
        return;
    // The temporary UTF-8 buffer lives until the call returns, and ATK keeps its own copy of the
    // text.
    setName(accessible, name.utf8_str());
    if (setDescription && !description.empty())
        setDescription(accessible, description.utf8_str());
#else
    (void)description;
    window->SetName(name);
#endif
}

// The file system's own bytes of the name.
std::filesystem::path FilePath(const wxString& name) {
    // The path copies the bytes before the temporary buffer from fn_str() is released at the end
    // of the statement.
    return std::filesystem::path(static_cast<const char*>(name.fn_str()));
}

} // namespace quarnel::ui
