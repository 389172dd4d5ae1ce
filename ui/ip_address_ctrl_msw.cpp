// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The address control on MSW: the platform's SysIPAddress32, created by wxControl like
// wxWidgets' own native controls, so that it takes part in the dialog's tab order, font
// and lifetime. Its typing rules are the platform's own.

#include "ip_address_ctrl.h"

#include "accessibility.h"

#include <wx/msw/wrapwin.h>

#include <commctrl.h> // after wrapwin.h, which brings windows.h as wx wants it

#include <algorithm>
#include <vector>

namespace quarnel::ui {

CIPAddressCtrl::CIPAddressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_INTERNET_CLASSES};
    ::InitCommonControlsEx(&classes);
    // The control draws its own sunken frame.
    if (CreateControl(parent, id, pos, size, wxBORDER_NONE, wxDefaultValidator, "IPAddress")) {
        MSWCreateControl(WC_IPADDRESSW, wxString(), pos, size);
    }
}

int CIPAddressCtrl::GetAddress(std::uint32_t& dwAddress) const {
    DWORD value = 0;
    const auto filled =
        ::SendMessageW(static_cast<HWND>(GetHWND()), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
    dwAddress = value;
    return static_cast<int>(filled);
}

void CIPAddressCtrl::SetAddress(std::uint32_t dwAddress) {
    ::SendMessageW(static_cast<HWND>(GetHWND()), IPM_SETADDRESS, 0, static_cast<LPARAM>(dwAddress));
}

void CIPAddressCtrl::ClearAddress() {
    ::SendMessageW(static_cast<HWND>(GetHWND()), IPM_CLEARADDRESS, 0, 0);
}

bool CIPAddressCtrl::IsBlank() const {
    return ::SendMessageW(static_cast<HWND>(GetHWND()), IPM_ISBLANK, 0, 0) != 0;
}

std::array<WXHWND, 4> CIPAddressCtrl::GetFieldHandles() const {
    std::vector<std::pair<LONG, HWND>> edits;
    for (HWND child = ::GetWindow(static_cast<HWND>(GetHWND()), GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        ::GetWindowRect(child, &r);
        edits.emplace_back(r.left, child);
    }
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::array<WXHWND, 4> fields{};
    for (std::size_t i = 0; i < fields.size() && i < edits.size(); ++i) {
        fields[i] = edits[i].second;
    }
    return fields;
}

int CIPAddressCtrl::GetFocusedField() const {
    const HWND focus = ::GetFocus();
    const auto fields = GetFieldHandles();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (focus && focus == fields[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// IPM_SETFOCUS selects the field's digits too.
void CIPAddressCtrl::SetFieldFocus(int nField) {
    ::SendMessageW(static_cast<HWND>(GetHWND()), IPM_SETFOCUS, static_cast<WPARAM>(nField), 0);
}

void CIPAddressCtrl::SetFocus() {
    SetFieldFocus(0);
}

void CIPAddressCtrl::SelectForRetyping() {
    SetFieldFocus(0);
}

void CIPAddressCtrl::SetAccessibleNames(const wxString& controlName) {
    SetAccessibleName(this, controlName);
    const auto fields = GetFieldHandles();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SetAccessibleName(fields[i], FieldAccessibleName(controlName, i), FieldAccessibleDescription(i));
    }
}

// The platform's control puts its fields' own window procedures back as it ends, which
// would cut the names' subclass out of the chain before the fields end: it goes first.
CIPAddressCtrl::~CIPAddressCtrl() {
    for (WXHWND field : GetFieldHandles()) {
        RemoveAccessibleName(field);
    }
}

void CIPAddressCtrl::TypeText(int nField, const wxString& text) {
    std::array<wxString, 4> parts;
    if (SplitDottedAddress(text, parts)) {
        std::uint32_t value = 0;
        for (const wxString& part : parts) {
            unsigned long n = 0;
            part.ToULong(&n);
            value = (value << 8) | static_cast<std::uint32_t>(n);
        }
        SetAddress(value);
        SetFieldFocus(3);
        return;
    }
    // Each character to the field that has the focus then, as the keyboard sends it.
    SetFieldFocus(nField);
    for (wxUniChar ch : text) {
        const int field = GetFocusedField();
        if (field < 0) {
            break;
        }
        ::SendMessageW(GetFieldHandles()[static_cast<std::size_t>(field)], WM_CHAR, static_cast<WPARAM>(ch.GetValue()),
                       1);
    }
}

} // namespace quarnel::ui
