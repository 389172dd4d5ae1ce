// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CQuarnelApp: the application object. Its start-up runs InitInstance, which shows the
// main dialog modally; the program ends when the dialog closes.
#pragma once

#include <wx/app.h>

namespace quarnel::ui {

class CQuarnelApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    // Shows the main dialog modally and returns false: there is no main loop after it.
    virtual bool InitInstance();
};

} // namespace quarnel::ui
