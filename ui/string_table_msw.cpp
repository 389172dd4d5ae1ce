// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The string table on MSW: the program's own string resources.
#include "string_table.h"

namespace quarnel::ui {

wxString LoadString(int nID) {
    // With no buffer, LoadStringW gives the resource's own text and its length.
    const wchar_t* text = nullptr;
    const int length =
        ::LoadStringW(::GetModuleHandleW(nullptr), static_cast<UINT>(nID), reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? wxString(text, static_cast<std::size_t>(length)) : wxString();
}

} // namespace quarnel::ui
