// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Icon 128 on MSW: the program's icon resource (res/quarnel.rc).
#include "app_icon.h"

#include "resource.h"

namespace quarnel::ui {

wxIcon LoadMainIcon(int size) {
    const int side = size >= 32 ? 32 : 16;
    // "#128" names the numbered resource, as the platform's resource functions read it.
    return wxIcon(wxString::Format("#%d", IDR_MAINFRAME), wxBITMAP_TYPE_ICO_RESOURCE, side, side);
}

} // namespace quarnel::ui
