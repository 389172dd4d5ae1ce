// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Icon 128 on GTK: the same drawing as XPM, built into the program.
#include "app_icon.h"

#include "quarnel-16.xpm"
#include "quarnel-32.xpm"

namespace quarnel::ui {

wxIcon LoadMainIcon(int size) {
    return wxIcon(size >= 32 ? quarnel_32_xpm : quarnel_16_xpm);
}

} // namespace quarnel::ui
