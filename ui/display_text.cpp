// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "display_text.h"

#include <code_page.h>

namespace quarnel::ui {

wxString FromCp936(const char* text) {
    return wxString::FromUTF8(quarnel::Cp936ToUtf8(text ? text : ""));
}

} // namespace quarnel::ui
