// The small layer that gives the dialogs the operations they are written against, on top
// of wxWidgets: dialog templates laid out in dialog units, data exchange between controls
// and members (UpdateData / DoDataExchange), the report list's row operations, message
// boxes captioned with the application's title, the dialog font, and accessible names
// for assistive technology.
#pragma once

#include <wx/dataview.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

#include <cstddef>
#include <filesystem>

namespace quarnel::ui {

// ---- Dialog templates ------------------------------------------------------------------

enum class ItemKind {
    IpAddress,     // our address control
    PushButton,
    DefPushButton, // the default button of its dialog
    ListView,      // a report list (wxDataViewListCtrl)
    Browser,       // the web panel
    GroupBox,
    Text,          // static text
    TextNoPrefix,  // static text shown as it stands ('&' is no access key)
    Edit,          // a read-only, single-line field
    Icon,          // the application's 32x32 icon
};

// One control of a template. Positions and sizes are dialog units; texts are UTF-8.
struct TemplateItem {
    int id;                     // wxID_STATIC for controls the code never addresses
    ItemKind kind;
    const char* text;
    int x, y, cx, cy;
    const char* accessibleName; // name for assistive technology; null: the text serves
};

struct DialogTemplate {
    const char* caption;
    int cx, cy; // client size in dialog units
    const TemplateItem* items;
    std::size_t count;
};

// Creates the template's controls as children of dlg in template order (which is the tab
// order), at their positions converted from dialog units with dlg's font.
void CreateTemplateControls(wxWindow* dlg, const DialogTemplate& tpl);

// "宋体" 9 pt where the font is installed, else a CJK face the system has, else the
// system's GUI font at 9 pt (fontconfig then still picks glyphs from any CJK font).
wxFont DialogFont();

// ---- Data exchange ---------------------------------------------------------------------

struct CDataExchange {
    wxWindow* m_pDlgWnd;
    bool m_bSaveAndValidate; // true: controls to members; false: members to controls
};

// Attaches a wrapper pointer to the template's control of that id.
template <class T>
void DDX_Control(CDataExchange* pDX, int nIDC, T*& pControl) {
    pControl = dynamic_cast<T*>(pDX->m_pDlgWnd->FindWindow(nIDC));
    wxASSERT_MSG(pControl, "template control missing or of another kind");
}
// Moves the text of a text control (by id) to or from a string member.
void DDX_Text(CDataExchange* pDX, int nIDC, wxString& value);

// ---- The report list -------------------------------------------------------------------

inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVNI_SELECTED = 0x0002;

// Wraps a wxDataViewListCtrl (native GtkTreeView on GTK, so rows and cells are readable
// through AT-SPI) with the row operations of a report list.
class CListCtrl {
public:
    void Attach(wxDataViewListCtrl* pCtrl) { m_pCtrl = pCtrl; }
    wxDataViewListCtrl* GetCtrl() const { return m_pCtrl; }

    // Adds column nCol with its heading and width in pixels; returns its index or -1.
    int InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth, int nSubItem);
    // The first row after nItem (-1: from the top) that has the flag, or -1.
    int GetNextItem(int nItem, int nFlags) const;
    // Inserts a row at nItem (later rows move down) with text in column 0; its index.
    int InsertItem(int nItem, const wxString& text);
    bool SetItemText(int nItem, int nSubItem, const wxString& text);
    wxString GetItemText(int nItem, int nSubItem) const;
    int GetItemCount() const;

private:
    wxDataViewListCtrl* m_pCtrl = nullptr;
};

// Attaches the list wrapper to the template's report list of that id.
void DDX_Control(CDataExchange* pDX, int nIDC, CListCtrl& list);

// ---- Messages and accessibility --------------------------------------------------------

// A modal message box with an OK button, captioned with the application's title.
int MessageBox(wxWindow* parent, const wxString& text);

// Gives a control the name (and description) that assistive technology reads. wxWidgets
// has no such call on GTK, so this sets it on the control's ATK object; it does nothing
// where that is not available.
void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description = {});

// The string table: the text of a string resource, "" for an unknown id.
wxString LoadString(int nID);

// A code page 936 text converted for display; invalid bytes show as U+FFFD.
wxString FromCp936(const char* text);

// A file name the user chose, as a filesystem path: the file system's own bytes on POSIX,
// the wide name on Windows, so that no name is lost to the ANSI code page.
std::filesystem::path FilePath(const wxString& name);

} // namespace quarnel::ui
