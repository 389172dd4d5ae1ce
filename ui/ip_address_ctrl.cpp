// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What both address controls share: reading a whole dotted address (typed or pasted), and
// the names of the fields.
#include "ip_address_ctrl.h"

namespace quarnel::ui {

bool SplitDottedAddress(const wxString& text, std::array<wxString, 4>& parts) {
    wxString t = text;
    t.Trim(true).Trim(false);
    std::size_t n = 0;
    wxString cur;
    for (wxUniChar ch : t) {
        if (ch == '.') {
            if (cur.empty() || n == 3) {
                return false;
            }
            parts[n++] = cur;
            cur.clear();
        } else if (ch >= '0' && ch <= '9' && cur.length() < 3) {
            cur += ch;
        } else {
            return false;
        }
    }
    if (n != 3 || cur.empty()) {
        return false;
    }
    parts[3] = cur;
    for (wxString& part : parts) {
        unsigned long value = 0;
        if (part.ToULong(&value) && value > 255) {
            part = "255";
        }
    }
    return true;
}

wxString FieldAccessibleName(const wxString& controlName, std::size_t nField) {
    return wxString::Format("%s %zu", controlName, nField + 1);
}

wxString FieldAccessibleDescription(std::size_t nField) {
    return wxString::Format(wxString::FromUTF8("第 %zu 段，0 到 255"), nField + 1);
}

} // namespace quarnel::ui
