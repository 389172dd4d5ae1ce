// CWebBrowser2: the dialog's web panel (control 1004). For now a blank panel that accepts
// Navigate; the page itself comes with the web view.
#pragma once

#include <wx/panel.h>
#include <wx/string.h>

namespace quarnel::ui {

class CWebBrowser2 : public wxPanel {
public:
    CWebBrowser2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    // Sends the panel to a page; returns at once, whatever becomes of the load.
    void Navigate(const wxString& url);
    const wxString& GetRequestedUrl() const { return m_url; }

private:
    wxString m_url;
};

} // namespace quarnel::ui
