// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The web panel on GTK: the platform's engine (WebKitGTK).
#include "web_browser2.h"

#include <wx/webview.h>

namespace quarnel::ui {

const char* CWebBrowser2::Backend() {
    return wxWebViewBackendDefault;
}

void CWebBrowser2::PutShippedPage() {
    // A base of about:blank: the page has no links of its own to resolve.
    m_pView->SetPage(ShippedPage(), wxWebViewDefaultURLStr);
}

void CWebBrowser2::ReleaseEngine() {}

} // namespace quarnel::ui
