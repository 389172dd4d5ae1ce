// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A dialog's window menu: the system menu on MSW (window_menu_msw.cpp); on GTK, which
// gives an application no entry in the window manager's menu, the menu that the dialog
// shows as its context menu (window_menu_gtk.cpp). CDialog's GetSystemMenu and
// OnSysCommand, the menu's road into the dialog, live in the same pair of files.
#pragma once

#include <wx/string.h>

#if defined(__WXMSW__)
#include <wx/msw/wrapwin.h>
// <windows.h> makes this name a macro for its own A/W functions; here it is CMenu's.
#undef AppendMenu
#else
#include <wx/menu.h>

#include <memory>

// The platform's values that the dialogs use, where <windows.h> does not give them.
inline constexpr unsigned SC_CLOSE = 0xF060; // the window menu's Close
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
#endif

namespace quarnel::ui {

// A dialog's window menu; on GTK it starts with "关闭(&C)".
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

} // namespace quarnel::ui
