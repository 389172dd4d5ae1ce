// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The small layer that gives the dialogs the operations they are written against, on top
// of wxWidgets: dialog templates laid out in dialog units, a dialog base with data
// exchange (UpdateData / DoDataExchange), its initialisation and its window menu, the
// report list's row operations, message boxes captioned with the application's title,
// the dialog font, and accessible names for assistive technology.
//
// The dialogs are the same code on both platforms; what differs lives here and in the
// control classes: class_lib_msw.cpp (the platform's own list view, window menu and
// WM_SYSCOMMAND) and class_lib_gtk.cpp (a GtkTreeView list, and the window menu as the
// dialog's context menu, since GTK gives an application no entry in the window manager's).
#pragma once

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

#if defined(__WXMSW__)
#include <wx/listctrl.h>
#include <wx/msw/wrapwin.h>

#include <commctrl.h> // after wrapwin.h, which brings windows.h as wx wants it
// <windows.h> makes these names macros for its own A/W functions; here they are the layer's.
#undef AppendMenu
#undef LoadString
#undef MessageBox
#else
#include <wx/dataview.h>
#include <wx/menu.h>

// The platform's values that the dialogs use, where <windows.h> does not give them.
inline constexpr unsigned SC_CLOSE = 0xF060; // the window menu's Close
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVNI_SELECTED = 0x0002;
inline constexpr unsigned LVIS_SELECTED = 0x0002;
#endif

#include <cstddef>
#include <filesystem>
#include <memory>

namespace quarnel::ui {

// ---- Dialog templates ------------------------------------------------------------------

enum class ItemKind {
    IpAddress, // the address control (CIPAddressCtrl)
    PushButton,
    DefPushButton, // the default button of its dialog
    ListView,      // a report list (CListView)
    Browser,       // the web panel
    GroupBox,
    Text,         // static text
    TextNoPrefix, // static text shown as it stands ('&' is no access key)
    Edit,         // a read-only, single-line field
    Icon,         // the application's 32x32 icon
};

// One control of a template. Positions and sizes are dialog units; texts are UTF-8.
struct TemplateItem {
    int id; // wxID_STATIC for controls the code never addresses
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
template <class T> void DDX_Control(CDataExchange* pDX, int nIDC, T*& pControl) {
    pControl = dynamic_cast<T*>(pDX->m_pDlgWnd->FindWindow(nIDC));
    wxASSERT_MSG(pControl, "template control missing or of another kind");
}
// Moves the text of a text control (by id) to or from a string member.
void DDX_Text(CDataExchange* pDX, int nIDC, wxString& value);

// ---- The report list -------------------------------------------------------------------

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

// Attaches the list wrapper to the template's report list of that id.
void DDX_Control(CDataExchange* pDX, int nIDC, CListCtrl& list);

// ---- The window menu -------------------------------------------------------------------

// A dialog's window menu: the system menu on MSW; on GTK the menu that the dialog shows
// as its context menu, which starts with "关闭(&C)".
class CMenu {
public:
#if defined(__WXMSW__)
    explicit CMenu(WXHMENU hMenu) : m_hMenu(hMenu) {}
    WXHMENU m_hMenu;
#else
    CMenu();
    ~CMenu();
    wxMenu* GetMenu() const {
        return m_pMenu.get();
    }
#endif
    // MF_SEPARATOR, or MF_STRING with the command id and the item's text.
    bool AppendMenu(unsigned nFlags, unsigned nIDNewItem = 0, const wxString& newItem = wxString());

private:
#if !defined(__WXMSW__)
    std::unique_ptr<wxMenu> m_pMenu;
#endif
};

// ---- Dialogs ---------------------------------------------------------------------------

// A modal dialog built from a template: its caption, its client size and its controls in
// dialog units of its font, centred over its parent (or the screen). OnInitDialog runs
// once, when it is first shown.
class CDialog : public wxDialog {
public:
    CDialog(const DialogTemplate& tpl, wxWindow* pParent);
    ~CDialog() override;

    // Runs the data exchange: true copies the controls into the members, false the
    // members into the controls.
    bool UpdateData(bool bSaveAndValidate = true);

    // The window menu (bRevert is not supported: false); null when there is none.
    CMenu* GetSystemMenu(bool bRevert);
    // A command of the window menu. The default processing: moving, closing and the
    // platform's other entries; on GTK, SC_CLOSE closes the dialog.
    virtual void OnSysCommand(unsigned nID, long lParam);

#if defined(__WXMSW__)
    // WM_SYSCOMMAND goes to OnSysCommand.
    WXLRESULT MSWWindowProc(WXUINT nMsg, WXWPARAM wParam, WXLPARAM lParam) override;
#endif

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Attaches the controls (UpdateData(false)); true.
    virtual bool OnInitDialog();
    // Ends the dialog with wxID_CANCEL.
    void OnCancel();

private:
    void BindWindowMenu(); // the platform's road to OnSysCommand

    std::unique_ptr<CMenu> m_pSystemMenu;
    bool m_bInitDone = false;
};

// ---- Messages, strings and accessibility -----------------------------------------------

// A modal message box with an OK button, captioned with the application's title.
int MessageBox(wxWindow* parent, const wxString& text);

// Gives a control the name (and description) that assistive technology reads: on GTK
// its ATK object's, elsewhere the window's name.
void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description = {});

// The string table: the text of a string resource, "" for an unknown id.
wxString LoadString(int nID);

// A code page 936 text converted for display; invalid bytes show as U+FFFD.
wxString FromCp936(const char* text);

// A file name the user chose, as a filesystem path: the file system's own bytes on POSIX,
// the wide name on Windows, so that no name is lost to the ANSI code page.
std::filesystem::path FilePath(const wxString& name);

// The platform's report list for a template (multiple selection, themed border).
CListView* CreateListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

} // namespace quarnel::ui
