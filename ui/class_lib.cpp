// The dialogs' class-library layer on wxWidgets.
#include "class_lib.h"

#include "app_icon.h"
#include "ip_address_ctrl.h"
#include "resource.h"
#include "web_browser2.h"

#include <code_page.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace quarnel::ui {

// Each template item becomes a child window of dlg, which owns it; nothing is returned, and later
// code finds the controls by id with FindWindow. dlg must already have its final font, because the
// conversion from dialog units scales by that font and positions are not recomputed afterwards.
void CreateTemplateControls(wxWindow* dlg, const DialogTemplate& tpl) {
    for (std::size_t i = 0; i < tpl.count; ++i) {
        const TemplateItem& item = tpl.items[i];
        const wxPoint pos = dlg->ConvertDialogToPixels(wxPoint(item.x, item.y));
        const wxSize size = dlg->ConvertDialogToPixels(wxSize(item.cx, item.cy));
        // A null text is allowed and becomes an empty string.
        const wxString text = wxString::FromUTF8(item.text ? item.text : "");
        wxWindow* control = nullptr;
        switch (item.kind) {
        case ItemKind::IpAddress:
            control = new CIPAddressCtrl(dlg, item.id, pos, size);
            break;
        case ItemKind::PushButton:
        case ItemKind::DefPushButton: {
            auto* button = new wxButton(dlg, item.id, text, pos, size);
            if (item.kind == ItemKind::DefPushButton)
                button->SetDefault();
            control = button;
            break;
        }
        case ItemKind::ListView:
            // The list starts without columns; they come from CListCtrl::InsertColumn. Multiple
            // selection is what gives GetNextItem more than one row to walk.
            control = new wxDataViewListCtrl(dlg, item.id, pos, size, wxDV_MULTIPLE | wxBORDER_THEME);
            break;
        case ItemKind::Browser:
            control = new CWebBrowser2(dlg, item.id, pos, size);
            break;
        case ItemKind::GroupBox:
            control = new wxStaticBox(dlg, item.id, text, pos, size);
            break;
        case ItemKind::Text:
        case ItemKind::TextNoPrefix: {
            // The label is created empty and filled below because the two kinds treat '&'
            // differently: for "A&B", SetLabel shows "AB" with B as the access key, while
            // SetLabelText shows "A&B". wxST_NO_AUTORESIZE keeps the template's size when the text
            // is set.
            auto* label = new wxStaticText(dlg, item.id, wxString(), pos, size, wxST_NO_AUTORESIZE);
            if (item.kind == ItemKind::Text)
                label->SetLabel(text);
            else
                label->SetLabelText(text);
            control = label;
            break;
        }
        case ItemKind::Edit:
            control = new wxTextCtrl(dlg, item.id, wxString(), pos, size, wxTE_READONLY);
            break;
        case ItemKind::Icon:
            // The icon has a fixed pixel size, so the item's cx and cy have no effect here; the
            // About box's 20 by 20 units still give 32 by 32 pixels.
            control = new wxStaticBitmap(dlg, item.id, LoadMainIcon(32), pos, wxSize(32, 32));
            break;
        }
        if (item.accessibleName) {
            // The address control takes its name through its own method, so it has to be told
            // apart before the general function is used.
            if (auto* ip = dynamic_cast<CIPAddressCtrl*>(control))
                ip->SetAccessibleNames(wxString::FromUTF8(item.accessibleName));
            else
                SetAccessibleName(control, wxString::FromUTF8(item.accessibleName));
        }
    }
}

wxFont DialogFont() {
    // The template's face first, then CJK faces that Linux systems commonly carry.
    static const char* const kFaces[] = {
        "宋体", "SimSun", "NSimSun", "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei",
        "WenQuanYi Zen Hei", "Noto Serif CJK SC", "AR PL UMing CN", "Droid Sans Fallback",
    };
    // The first installed face wins, so the order of kFaces is the order of preference.
    for (const char* face : kFaces) {
        const wxString name = wxString::FromUTF8(face);
        if (wxFontEnumerator::IsValidFacename(name))
            return wxFont(wxFontInfo(9).FaceName(name));
    }
    // Reached only when none of the faces is installed. The size is changed on a copy, not on the
    // system's font.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(9);
    return font;
}

void DDX_Text(CDataExchange* pDX, int nIDC, wxString& value) {
    auto* text = dynamic_cast<wxTextCtrl*>(pDX->m_pDlgWnd->FindWindow(nIDC));
    // A wrong id or control kind asserts in debug builds; otherwise the exchange is skipped and
    // value stays as it was.
    wxASSERT_MSG(text, "DDX_Text on a control that is not a text field");
    if (!text)
        return;
    // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
    // the user typing.
    if (pDX->m_bSaveAndValidate)
        value = text->GetValue();
    else
        text->ChangeValue(value);
}

// The wrapper only borrows the control. If the lookup fails it is attached to null, and its row
// and column operations then return -1, false, 0 or an empty string.
void DDX_Control(CDataExchange* pDX, int nIDC, CListCtrl& list) {
    auto* ctrl = dynamic_cast<wxDataViewListCtrl*>(pDX->m_pDlgWnd->FindWindow(nIDC));
    wxASSERT_MSG(ctrl, "template control missing or not a report list");
    list.Attach(ctrl);
}

int CListCtrl::InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth, int nSubItem) {
    (void)nSubItem; // a list's store keeps one value per column, in column order
    // nCol may equal the column count, which appends: with two columns, 0 to 2 are accepted and 3
    // gives -1.
    if (!m_pCtrl || nCol < 0 || static_cast<unsigned>(nCol) > m_pCtrl->GetColumnCount())
        return -1;
    // Every format other than LVCFMT_LEFT ends up right-aligned, in the heading and in the cells.
    const wxAlignment align = nFormat == LVCFMT_LEFT ? wxALIGN_LEFT : wxALIGN_RIGHT;
    auto* column = new wxDataViewColumn(heading, new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT, align),
                                        static_cast<unsigned>(nCol), nWidth, align, wxDATAVIEW_COL_RESIZABLE);
    return m_pCtrl->InsertColumn(static_cast<unsigned>(nCol), column) ? nCol : -1;
}

// The search starts after nItem, so a caller walks the selection by passing back each result: with
// rows 1 and 4 selected, -1 gives 1, 1 gives 4, and 4 gives -1. Flags without LVNI_SELECTED find
// nothing.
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
    // A negative or too large index appends: in a list of three rows, -1 and 9 both give row 3.
    // Callers should use the returned row, not the one they asked for.
    const int row = nItem < 0 || nItem > count ? count : nItem;
    wxVector<wxVariant> values;
    values.push_back(wxVariant(text));
    // The list's store expects one value per column, so the remaining cells are filled with empty
    // strings for SetItemText to replace. Columns therefore have to be inserted before rows.
    for (unsigned col = 1; col < m_pCtrl->GetColumnCount(); ++col)
        values.push_back(wxVariant(wxString()));
    m_pCtrl->InsertItem(static_cast<unsigned>(row), values);
    return row;
}

bool CListCtrl::SetItemText(int nItem, int nSubItem, const wxString& text) {
    // The negative checks come before the casts to unsigned, which would turn -1 into a huge
    // index.
    if (!m_pCtrl || nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 ||
        static_cast<unsigned>(nSubItem) >= m_pCtrl->GetColumnCount())
        return false;
    m_pCtrl->SetTextValue(text, static_cast<unsigned>(nItem), static_cast<unsigned>(nSubItem));
    return true;
}

wxString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // An index out of range gives the same empty string as an empty cell, so the result alone does
    // not tell them apart.
    if (!m_pCtrl || nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 ||
        static_cast<unsigned>(nSubItem) >= m_pCtrl->GetColumnCount())
        return wxString();
    return m_pCtrl->GetTextValue(static_cast<unsigned>(nItem), static_cast<unsigned>(nSubItem));
}

// An unattached list counts as empty, which also makes the range checks based on this count fail.
int CListCtrl::GetItemCount() const { return m_pCtrl ? m_pCtrl->GetItemCount() : 0; }

int MessageBox(wxWindow* parent, const wxString& text) {
    // Without an application object the caption falls back to a fixed name.
    return wxMessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Quarnel"), wxOK | wxCENTRE,
                        parent);
}

void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description) {
#if defined(__WXGTK__)
    if (!window)
        return;
    // GTK itself is loaded with wxWidgets; its development headers are not needed here.
    using GetAccessibleFn = void* (*)(void*);
    using SetTextFn = void (*)(void*, const char*);
    // RTLD_DEFAULT searches the libraries already loaded into the process. The static pointers are
    // looked up once, on the first call, and a failed lookup is not retried.
    static const auto getAccessible =
        reinterpret_cast<GetAccessibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetTextFn>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    static const auto setDescription =
        reinterpret_cast<SetTextFn>(dlsym(RTLD_DEFAULT, "atk_object_set_description"));
    // Only these two functions are essential; without atk_object_set_description the name is still
    // set.
    if (!getAccessible || !setName)
        return;
    void* widget = window->GetHandle();
    // The handle of a wxDataViewCtrl is the scrolled container, so the name has to go to the tree
    // view inside it.
    if (auto* list = dynamic_cast<wxDataViewCtrl*>(window))
        widget = list->GtkGetTreeView();
    void* accessible = widget ? getAccessible(widget) : nullptr;
    if (!accessible)
        return;
    setName(accessible, name.utf8_str());
    // An empty description leaves one set earlier in place.
    if (setDescription && !description.empty())
        setDescription(accessible, description.utf8_str());
#else
    (void)description;
    window->SetName(name);
#endif
}

wxString LoadString(int nID) {
    switch (nID) {
    // The '&' makes A the item's access key.
    case IDS_ABOUTBOX: return wxString::FromUTF8("关于 Quarnel(&A)...");
    default: return wxString();
    }
}

// The bytes go through UTF-8 on their way to wxString, and a null pointer is treated as an empty
// text.
wxString FromCp936(const char* text) { return wxString::FromUTF8(quarnel::Cp936ToUtf8(text ? text : "")); }

// fn_str() is the file system's encoding of the name: bytes on POSIX, wide on Windows.
std::filesystem::path FilePath(const wxString& name) { return std::filesystem::path(name.fn_str().data()); }

} // namespace quarnel::ui
