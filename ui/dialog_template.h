// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Dialog templates: a dialog's caption, client size and controls in tab order, with their
// places in dialog units, as tables beside their dialogs; and the dialog font, whose size
// the dialog units follow.
#pragma once

#include <wx/font.h>
#include <wx/window.h>

#include <cstddef>

namespace quarnel::ui {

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

} // namespace quarnel::ui
