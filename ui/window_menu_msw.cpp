// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The window menu on MSW: the system menu, whose commands arrive as WM_SYSCOMMAND.
#include "window_menu.h"

#include "dialog.h"

namespace quarnel::ui {

// Wraps the Win32 system menu for dialogs and routes WM_SYSCOMMAND through OnSysCommand, whose
// base version hands the command on to wxDialog.
bool CMenu::AppendMenu(unsigned nFlags, unsigned nIDNewItem, const wxString& newItem) {
    const wchar_t* text = (nFlags & MF_SEPARATOR) ? nullptr : newItem.wc_str();
    return ::AppendMenuW(static_cast<HMENU>(m_hMenu), nFlags, nIDNewItem, text) != 0;
}

CMenu* CDialog::GetSystemMenu(bool bRevert) {
    const HMENU hMenu = ::GetSystemMenu(static_cast<HWND>(GetHWND()), bRevert ? TRUE : FALSE);
    if (!hMenu) {
        // A revert (bRevert true) yields a null handle, so the wrapper is dropped and CMenu
        // pointers returned earlier dangle.
        m_pSystemMenu.reset();
        return nullptr;
    }
    // An unchanged handle keeps the same CMenu, so pointers from earlier calls stay valid.
    if (!m_pSystemMenu || m_pSystemMenu->m_hMenu != hMenu) {
        m_pSystemMenu = std::make_unique<CMenu>(hMenu);
    }
    return m_pSystemMenu.get();
}

void CDialog::OnSysCommand(unsigned nID, long lParam) {
    // The explicit wxDialog qualification matters: a virtual call would re-enter
    // CDialog::MSWWindowProc and recurse without end.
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

} // namespace quarnel::ui
