// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel: the desktop dialog.
#include "quarnel_app.h"

wxIMPLEMENT_APP(quarnel::ui::CQuarnelApp);
