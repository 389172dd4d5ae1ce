// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The string table on GTK: the resource script's strings, in code.
#include "string_table.h"

#include "resource.h"

namespace quarnel::ui {

wxString LoadString(int nID) {
    switch (nID) {
    case IDS_ABOUTBOX: return wxString::FromUTF8(QUARNEL_ABOUT_MENU_TEXT);
    default: return wxString();
    }
}

} // namespace quarnel::ui
