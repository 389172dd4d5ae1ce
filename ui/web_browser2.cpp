#include "web_browser2.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/webview.h>

namespace quarnel::ui {

CWebBrowser2::CWebBrowser2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_THEME | wxTAB_TRAVERSAL) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        return;
    m_pView = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, GetClientSize());
    if (!m_pView)
        return;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pView, 1, wxEXPAND);
    SetSizer(sizer);
    // The results of loads are counted, never shown: a page that cannot be reached must
    // not raise a message or block the dialog.
    m_pView->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
        if (e.GetURL() != wxWebViewDefaultURLStr)
            ++m_nLoaded;
    });
    m_pView->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent&) { ++m_nErrors; });
}

void CWebBrowser2::Navigate(const wxString& url) {
    m_url = url;
    if (m_pView)
        m_pView->LoadURL(url);
}

} // namespace quarnel::ui
