// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CAboutDlg: the About box (template 100): the icon, the program's name and version, a
// notice line, and the OK button. Enter, Esc, the button and the close box all end it.
#pragma once

#include "dialog.h"

namespace quarnel::ui {

extern const DialogTemplate kAboutTemplate;

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(wxWindow* pParent = nullptr);
};

} // namespace quarnel::ui
