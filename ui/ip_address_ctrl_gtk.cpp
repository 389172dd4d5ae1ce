// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The address control where the platform has none (GTK): four borderless text fields and
// three fixed dots on one panel.

#include "ip_address_ctrl.h"

#include "accessibility.h"

#include <wx/clipbrd.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

namespace quarnel::ui {

namespace {

// Splits an IPv4 address over four text fields and keeps each field to at most three digits and a
// value of at most 255. Keys reach OnFieldKeyDown first, which handles crossing between fields,
// and then OnFieldChar, which passes printable characters to TypeChar. A paste goes through
// TypeText, which fills all fields at once or falls back to TypeChar for each character. Code
// writes the fields with ChangeValue, which raises no wxEVT_TEXT, so OnFieldText sees only text
// that arrived another way. Field numbers index m_fields unchecked and must be 0 to 3.
constexpr int kBorder = 2; // pixels of the panel's frame around the fields

bool IsDigit(wxUniChar ch) {
    return ch >= '0' && ch <= '9';
}

// A field's text with a value above 255 replaced by 255.
wxString Clamped(const wxString& text) {
    unsigned long value = 0;
    // Empty text stays empty rather than becoming "0", so a blank field remains distinct from a
    // zero one.
    if (!text.empty() && text.ToULong(&value) && value > 255) {
        return "255";
    }
    return text;
}

} // namespace

CIPAddressCtrl::CIPAddressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_THEME) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    for (int i = 0; i < 4; ++i) {
        // The field is a child of the panel, which destroys it. Without wxTE_PROCESS_TAB and
        // wxTE_PROCESS_ENTER, OnFieldChar and OnFieldEnter could not count on getting those keys.
        auto* field = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxBORDER_NONE | wxTE_CENTRE | wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB);
        field->SetMaxLength(3);
        field->Bind(wxEVT_KEY_DOWN, [this, i](wxKeyEvent& e) { OnFieldKeyDown(i, e); });
        field->Bind(wxEVT_CHAR, [this, i](wxKeyEvent& e) { OnFieldChar(i, e); });
        field->Bind(wxEVT_TEXT_PASTE, [this, i](wxClipboardTextEvent& e) { OnFieldPaste(i, e); });
        field->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) { OnFieldText(i); });
        field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnFieldEnter(); });
        m_fields[static_cast<std::size_t>(i)] = field;
        if (i < 3) {
            m_dots[static_cast<std::size_t>(i)] =
                new wxStaticText(this, wxID_ANY, ".", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
        }
    }
    // Bound only after the loop, because Layout2 uses every field and dot. The direct call below
    // does the first layout without waiting for a size event.
    Bind(wxEVT_SIZE, &CIPAddressCtrl::OnSize, this);
    Layout2();
}

void CIPAddressCtrl::OnSize(wxSizeEvent& event) {
    Layout2();
    event.Skip();
}

// Fields share the width left by the dots; all of them span the panel's height.
void CIPAddressCtrl::Layout2() {
    const wxSize client = GetClientSize();
    const int dot = GetTextExtent(".").x + 4;
    const int inner = client.x - 2 * kBorder;
    // Integer division can leave up to 3 pixels unused at the right: with inner 129 and dot 6,
    // (129 - 18) / 4 gives 27, and 4 * 27 + 18 = 126.
    const int field = (inner - 3 * dot) / 4;
    const int height = client.y - 2 * kBorder;
    // A panel too small for its fields keeps the previous layout instead of getting zero or
    // negative sizes.
    if (field <= 0 || height <= 0) {
        return;
    }
    int x = kBorder;
    for (std::size_t i = 0; i < 4; ++i) {
        m_fields[i]->SetSize(x, kBorder, field, height);
        x += field;
        if (i < 3) {
            const int dotHeight = m_dots[i]->GetBestSize().y;
            m_dots[i]->SetSize(x, kBorder + (height - dotHeight) / 2, dot, dotHeight);
            x += dot;
        }
    }
}

int CIPAddressCtrl::GetAddress(std::uint32_t& dwAddress) const {
    int filled = 0;
    dwAddress = 0;
    for (const wxTextCtrl* field : m_fields) {
        unsigned long value = 0;
        const wxString text = field->GetValue();
        if (!text.empty() && text.ToULong(&value)) {
            ++filled;
            if (value > 255) {
                value = 255;
            }
        } else {
            value = 0;
        }
        dwAddress = (dwAddress << 8) | static_cast<std::uint32_t>(value);
    }
    return filled;
}

void CIPAddressCtrl::SetAddress(std::uint32_t dwAddress) {
    for (std::size_t i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0: for 0xC0A8010A the fields become 192, 168, 1 and 10.
        m_fields[i]->ChangeValue(wxString::Format("%u", (dwAddress >> (24 - 8 * i)) & 0xFFu));
    }
}

void CIPAddressCtrl::ClearAddress() {
    for (wxTextCtrl* field : m_fields) {
        field->ChangeValue(wxString());
    }
}

bool CIPAddressCtrl::IsBlank() const {
    for (const wxTextCtrl* field : m_fields) {
        if (!field->IsEmpty()) {
            return false;
        }
    }
    return true;
}

void CIPAddressCtrl::SetFocus() {
    m_fields[0]->SetFocus();
}

// The -1 for focus elsewhere is no valid field number, so check it before passing the result to
// SetFieldFocus or TypeText.
int CIPAddressCtrl::GetFocusedField() const {
    const wxWindow* focus = wxWindow::FindFocus();
    for (std::size_t i = 0; i < 4; ++i) {
        if (focus == m_fields[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CIPAddressCtrl::SetFieldFocus(int nField) {
    GetField(nField)->SetFocus();
}

void CIPAddressCtrl::SelectForRetyping() {
    MoveTo(0, true, false);
}

void CIPAddressCtrl::SetAccessibleNames(const wxString& controlName) {
    SetAccessibleName(this, controlName);
    for (std::size_t i = 0; i < 4; ++i) {
        SetAccessibleName(m_fields[i], FieldAccessibleName(controlName, i), FieldAccessibleDescription(i));
    }
}

void CIPAddressCtrl::MoveTo(int nField, bool selectAll, bool atEnd) {
    wxTextCtrl* field = GetField(nField);
    // Focus is taken first so that the selection or caret set below is what remains, whatever
    // focusing does to it. With selectAll set, atEnd is ignored.
    field->SetFocus();
    if (selectAll) {
        field->SelectAll();
    } else {
        field->SetInsertionPoint(atEnd ? field->GetLastPosition() : 0);
    }
}

// Builds the text the field would have after the key, replacing any selection, and writes it only
// if it fits. The returned field lets TypeText carry on there without asking for the focus.
int CIPAddressCtrl::TypeChar(int nField, wxUniChar ch) {
    wxTextCtrl* field = GetField(nField);
    const wxString text = field->GetValue();
    long from = 0;
    long to = 0;
    field->GetSelection(&from, &to);
    if (from > to) {
        std::swap(from, to);
    }
    if (ch == '.') {
        // A dot moves on only from a field that holds digits, so ".." skips nothing.
        if (!text.empty() && nField < 3) {
            MoveTo(nField + 1, true, false);
            return nField + 1;
        }
        return nField;
    }
    if (!IsDigit(ch)) {
        return nField;
    }
    wxString next = text.Left(static_cast<std::size_t>(from)) + ch + text.Mid(static_cast<std::size_t>(to));
    if (next.length() > 3) {
        return nField; // full: the third digit has moved on already
    }
    // Moves on only when the new digit is the last of three. Typing 6 after "25" gives "256",
    // stored as "255", and moves on; typing 2 between the digits of "13" gives "123" and stays.
    // Clamping keeps the length at 3, as only three-digit values exceed 255.
    const bool third = next.length() == 3 && from + 1 == static_cast<long>(next.length());
    next = Clamped(next);
    field->ChangeValue(next);
    // ChangeValue replaces the whole text, so the caret has to be put back behind the typed digit.
    field->SetInsertionPoint(std::min<long>(from + 1, static_cast<long>(next.length())));
    if (third && nField < 3) {
        MoveTo(nField + 1, true, false);
        return nField + 1;
    }
    return nField;
}

void CIPAddressCtrl::TypeText(int nField, const wxString& text) {
    std::array<wxString, 4> parts;
    if (SplitDottedAddress(text, parts)) {
        for (std::size_t i = 0; i < 4; ++i) {
            m_fields[i]->ChangeValue(parts[i]);
        }
        MoveTo(3, false, true);
        return;
    }
    int field = nField;
    for (wxUniChar ch : text) {
        field = TypeChar(field, ch);
    }
}

// Returning without Skip consumes the key, so a Backspace that crosses into the previous field
// deletes nothing there; the next one does. With a selection or a modifier, Shift included, the
// arrows keep their normal meaning in the field.
void CIPAddressCtrl::OnFieldKeyDown(int nField, wxKeyEvent& event) {
    wxTextCtrl* field = GetField(nField);
    long from = 0;
    long to = 0;
    field->GetSelection(&from, &to);
    const bool caretOnly = from == to;
    switch (event.GetKeyCode()) {
    case WXK_BACK:
        if (field->IsEmpty() && nField > 0) {
            MoveTo(nField - 1, false, true);
            return;
        }
        break;
    case WXK_LEFT:
        if (!event.HasAnyModifiers() && caretOnly && field->GetInsertionPoint() == 0 && nField > 0) {
            MoveTo(nField - 1, false, true);
            return;
        }
        break;
    case WXK_RIGHT:
        if (!event.HasAnyModifiers() && caretOnly && field->GetInsertionPoint() == field->GetLastPosition() &&
            nField < 3) {
            MoveTo(nField + 1, false, false);
            return;
        }
        break;
    default: break;
    }
    event.Skip();
}

void CIPAddressCtrl::OnFieldChar(int nField, wxKeyEvent& event) {
    // Tested before the control keys below, since Tab's code is under 32 and would otherwise be
    // skipped to the field as ordinary input.
    if (event.GetKeyCode() == WXK_TAB && !event.ControlDown() && !event.AltDown()) {
        // Tab leaves the control as a whole, as the platform's control does.
        LeaveByTab(!event.ShiftDown());
        return;
    }
    const wxUniChar ch = event.GetUnicodeKey();
    // Control keys (Backspace, Delete, Ctrl+C/V/X/A, arrows) keep their editing meaning.
    if (event.GetUnicodeKey() == WXK_NONE || ch < 32 || event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    TypeChar(nField, ch); // anything else is handled here: digits and dots, nothing more
}

// The next (or previous) sibling in tab order that takes the keyboard focus, round the
// parent's children as Tab goes round a dialog.
void CIPAddressCtrl::LeaveByTab(bool forward) {
    const wxWindowList& siblings = GetParent()->GetChildren();
    std::vector<wxWindow*> order(siblings.begin(), siblings.end());
    const auto self = std::find(order.begin(), order.end(), this);
    if (self == order.end()) {
        return;
    }
    const std::size_t n = order.size();
    const std::size_t at = static_cast<std::size_t>(self - order.begin());
    // Stops before step n, so this control never picks itself. Adding n keeps the unsigned index
    // from wrapping below zero: with n = 5 and at = 1, going back visits 0, 4, 3, 2. If no sibling
    // qualifies, the focus stays.
    for (std::size_t step = 1; step < n; ++step) {
        wxWindow* w = order[(forward ? at + step : at + n - step) % n];
        if (w->IsShown() && w->IsEnabled() && w->AcceptsFocusFromKeyboard()) {
            w->SetFocus();
            return;
        }
    }
}

// The event is not skipped, so the field does not paste as well, and its three-character limit
// cannot cut a whole address short. If the clipboard can't be opened or holds no text, TypeText
// gets an empty string.
void CIPAddressCtrl::OnFieldPaste(int nField, wxClipboardTextEvent&) {
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) {
            text = data.GetText();
        }
        wxTheClipboard->Close();
    }
    TypeText(nField, text);
}

// Whatever reaches a field by other roads (input methods, drag and drop) is brought back
// to the rules: digits only, three at most, 255 at most.
void CIPAddressCtrl::OnFieldText(int nField) {
    wxTextCtrl* field = GetField(nField);
    const wxString text = field->GetValue();
    wxString digits;
    for (wxUniChar ch : text) {
        if (IsDigit(ch) && digits.length() < 3) {
            digits += ch;
        }
    }
    digits = Clamped(digits);
    // Writing only on a difference leaves valid text and its caret alone. "1a2" becomes "12".
    if (digits != text) {
        field->ChangeValue(digits);
    }
}

void CIPAddressCtrl::OnFieldEnter() {
    // The field's own event ends here; a new one carries the panel's id, so the parent sees Enter
    // from the address control and not from an inner field.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, GetId());
    enter.SetEventObject(this);
    ProcessWindowEvent(enter);
}

} // namespace quarnel::ui
