// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Icon 128 in both sizes; each size comes from the platform's file of the pair
// (app_icon_msw.cpp, app_icon_gtk.cpp).
#include "app_icon.h"

namespace quarnel::ui {

wxIconBundle LoadMainIcons() {
    wxIconBundle icons;
    icons.AddIcon(LoadMainIcon(32));
    icons.AddIcon(LoadMainIcon(16));
    return icons;
}

} // namespace quarnel::ui
