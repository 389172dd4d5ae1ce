// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CIPAddressCtrl: the IPv4 address control. On MSW it is the platform's own
// SysIPAddress32, created as a wx control of the dialog (ip_address_ctrl_msw.cpp). Where
// there is none (GTK) it is our own control that behaves as users know the platform's
// (ip_address_ctrl_gtk.cpp): four fields of up to three digits between fixed dots; digits
// only; a value above 255 becomes 255; '.' (in a field that holds digits) or a third digit
// moves to the next field; Backspace in an empty field moves to the end of the previous
// one; Left at a field's start and Right at its end cross into the neighbouring field; Tab
// leaves the control. Typing or pasting a whole dotted address fills all four fields.
// Enter in any field sends wxEVT_TEXT_ENTER with the control's id.
#pragma once

#if defined(__WXMSW__)
#include <wx/control.h>
#else
#include <wx/panel.h>
#include <wx/textctrl.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarnel::ui {

#if defined(__WXMSW__)
using CIPAddressBase = wxControl;
#else
using CIPAddressBase = wxPanel;
#endif

class CIPAddressCtrl : public CIPAddressBase {
public:
    CIPAddressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // The value, first field in the most significant byte, empty fields as 0; returns
    // the number of fields that hold digits.
    int GetAddress(std::uint32_t& dwAddress) const;
    void SetAddress(std::uint32_t dwAddress);
    void ClearAddress();
    bool IsBlank() const;

    // Feeds text to the control as if typed into nField; a whole dotted address fills all
    // four fields (used for paste).
    void TypeText(int nField, const wxString& text);
    // The field (0 to 3) that has the keyboard focus, or -1.
    int GetFocusedField() const;
    // The focus to field nField.
    void SetFieldFocus(int nField);

    void SetFocus() override; // to the first field
    // Focus on the first field with its digits selected, so that an address typed next
    // replaces the fields one after the other.
    void SelectForRetyping();
    // The control's accessible name, and its fields' (FieldAccessibleName).
    void SetAccessibleNames(const wxString& controlName);

#if defined(__WXMSW__)
    // Takes the fields' accessible names away while the platform's control still lives.
    ~CIPAddressCtrl() override;

    // The four fields' own windows (edit controls of the platform's control), left to right.
    std::array<WXHWND, 4> GetFieldHandles() const;
#else
    wxTextCtrl* GetField(int nField) const {
        return m_fields[static_cast<std::size_t>(nField)];
    }

private:
    void OnFieldKeyDown(int nField, wxKeyEvent& event);
    void OnFieldChar(int nField, wxKeyEvent& event);
    void OnFieldPaste(int nField, wxClipboardTextEvent& event);
    void OnFieldText(int nField);
    void OnFieldEnter();
    void OnSize(wxSizeEvent& event);

    // The typing rules for one character; returns the field that then has the caret.
    int TypeChar(int nField, wxUniChar ch);
    void MoveTo(int nField, bool selectAll, bool atEnd);
    void LeaveByTab(bool forward);
    void Layout2();

    std::array<wxTextCtrl*, 4> m_fields{};
    std::array<wxWindow*, 3> m_dots{};
#endif
};

// The four parts of a whole dotted address (1 to 3 digits each, white space around the
// whole allowed), each above 255 made 255; false when the text is not one.
bool SplitDottedAddress(const wxString& text, std::array<wxString, 4>& parts);

// The accessible name and description of field nField (0 to 3) of an address control
// named controlName: "NAME 1" to "NAME 4", and which part of the address it holds.
wxString FieldAccessibleName(const wxString& controlName, std::size_t nField);
wxString FieldAccessibleDescription(std::size_t nField);

} // namespace quarnel::ui
