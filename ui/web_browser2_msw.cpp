// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The web panel on MSW: the system's web browser control (wxWebView's IE backend).
#include "web_browser2.h"

#include <wx/webview.h>

#include <wx/msw/wrapwin.h>

#include <exdisp.h>
#include <ocidl.h>

namespace quarnel::ui {

namespace {

// wxWidgets' ActiveX container never takes its event sink back from the control, and the
// system's browser control may still fire a navigation's events after the window is gone
// (Wine's does), into a freed container. The sinks of the control's event interfaces are
// taken back before the view goes.
void DisconnectEventSinks(IUnknown* control) {
    IConnectionPointContainer* container = nullptr;
    if (!control ||
        FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
        return;
    }
    for (const IID& events : {DIID_DWebBrowserEvents2, DIID_DWebBrowserEvents}) {
        IConnectionPoint* point = nullptr;
        if (FAILED(container->FindConnectionPoint(events, &point)) || !point) {
            continue;
        }
        IEnumConnections* connections = nullptr;
        if (SUCCEEDED(point->EnumConnections(&connections)) && connections) {
            // The sink that each entry names is not released here: Wine's enumerator
            // hands it out without the reference that COM's rules give the caller (on
            // Windows this keeps one small disconnected sink until the program ends).
            CONNECTDATA data;
            while (connections->Next(1, &data, nullptr) == S_OK) {
                point->Unadvise(data.dwCookie);
            }
            connections->Release();
        }
        point->Release();
    }
    container->Release();
}

} // namespace

const char* CWebBrowser2::Backend() {
    return wxWebViewBackendIE;
}

void CWebBrowser2::PutShippedPage() {
    // The browser control writes a page into the document it holds, and a failed load
    // leaves it on its own error page, or on none yet: an empty page first, and the
    // shipped page once that has loaded.
    m_bWriteShipped = true;
    m_pView->LoadURL(wxWebViewDefaultURLStr);
}

void CWebBrowser2::ReleaseEngine() {
    DisconnectEventSinks(static_cast<IUnknown*>(m_pView->GetNativeBackend()));
}

} // namespace quarnel::ui
