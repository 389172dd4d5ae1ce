// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A template's controls made on wxWidgets, and the dialog font.
#include "dialog_template.h"

#include "accessibility.h"
#include "app_icon.h"
#include "ip_address_ctrl.h"
#include "list_ctrl.h"
#include "web_browser2.h"

#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace quarnel::ui {

// Turns a template's table into child windows of the dialog, one per item, and picks the font that
// their dialog units are measured with. The dialog must already have its font when the controls
// are made, because each position and size is converted with it. Accessible names are applied
// last, once the control exists.
void CreateTemplateControls(wxWindow* dlg, const DialogTemplate& tpl) {
    for (std::size_t i = 0; i < tpl.count; ++i) {
        const TemplateItem& item = tpl.items[i];
        const wxPoint pos = dlg->ConvertDialogToPixels(wxPoint(item.x, item.y));
        const wxSize size = dlg->ConvertDialogToPixels(wxSize(item.cx, item.cy));
        const wxString text = wxString::FromUTF8(item.text ? item.text : "");
        wxWindow* control = nullptr;
        switch (item.kind) {
        case ItemKind::IpAddress: control = new CIPAddressCtrl(dlg, item.id, pos, size); break;
        case ItemKind::PushButton:
        case ItemKind::DefPushButton: {
            auto* button = new wxButton(dlg, item.id, text, pos, size);
            if (item.kind == ItemKind::DefPushButton) {
                // Makes Enter press this button.
                button->SetDefault();
            }
            control = button;
            break;
        }
        case ItemKind::ListView: control = CreateListView(dlg, item.id, pos, size); break;
        case ItemKind::Browser: control = new CWebBrowser2(dlg, item.id, pos, size); break;
        case ItemKind::GroupBox: control = new wxStaticBox(dlg, item.id, text, pos, size); break;
        case ItemKind::Text:
        case ItemKind::TextNoPrefix: {
            // Made with an empty label so that the kind decides how '&' is read: for "A&B",
            // SetLabel takes B as the access key, while SetLabelText shows the text as written.
            // wxST_NO_AUTORESIZE keeps the template's size when the label is set.
            auto* label = new wxStaticText(dlg, item.id, wxString(), pos, size, wxST_NO_AUTORESIZE);
            if (item.kind == ItemKind::Text) {
                label->SetLabel(text);
            } else {
                label->SetLabelText(text);
            }
            control = label;
            break;
        }
        // The item's text is not used here; DDX_Text fills the field.
        case ItemKind::Edit: control = new wxTextCtrl(dlg, item.id, wxString(), pos, size, wxTE_READONLY); break;
        // The size is fixed in pixels, so the item's cx and cy have no effect.
        case ItemKind::Icon: control = new wxStaticBitmap(dlg, item.id, LoadMainIcon(32), pos, wxSize(32, 32)); break;
        }
        if (item.accessibleName) {
            // The address control takes its name through its own method, so it must be told apart
            // before the general call.
            if (auto* ip = dynamic_cast<CIPAddressCtrl*>(control)) {
                ip->SetAccessibleNames(wxString::FromUTF8(item.accessibleName));
            } else {
                SetAccessibleName(control, wxString::FromUTF8(item.accessibleName));
            }
        }
    }
}

wxFont DialogFont() {
    // The template's face first, then CJK faces that Linux systems commonly carry.
    static const char* const kFaces[] = {
        "宋体",
        "SimSun",
        "NSimSun",
        "Noto Sans CJK SC",
        "Noto Sans SC",
        "WenQuanYi Micro Hei",
        "WenQuanYi Zen Hei",
        "Noto Serif CJK SC",
        "AR PL UMing CN",
        "Droid Sans Fallback",
    };
    for (const char* face : kFaces) {
        const wxString name = wxString::FromUTF8(face);
        // The first installed face wins, so the order of the table is the order of preference.
        if (wxFontEnumerator::IsValidFacename(name)) {
            return wxFont(wxFontInfo(9).FaceName(name));
        }
    }
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(9);
    return font;
}

} // namespace quarnel::ui
