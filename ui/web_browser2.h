// CWebBrowser2: the dialog's web panel (control 1004), a panel that holds a wxWebView
// (WebKitGTK on GTK). Navigate starts a load and returns at once; a page that fails to
// load shows what the web view shows and never stops the dialog. Where no web view
// backend is available the panel stays blank.
#pragma once

#include <wx/panel.h>
#include <wx/string.h>

class wxWebView;

namespace quarnel::ui {

class CWebBrowser2 : public wxPanel {
public:
    CWebBrowser2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    void Navigate(const wxString& url);

    const wxString& GetRequestedUrl() const { return m_url; }
    wxWebView* GetView() const { return m_pView; }
    // Loads that ended, and loads that failed, since the panel was made.
    int GetLoadedCount() const { return m_nLoaded; }
    int GetErrorCount() const { return m_nErrors; }

private:
    wxWebView* m_pView = nullptr;
    wxString m_url;
    int m_nLoaded = 0;
    int m_nErrors = 0;
};

// The page the panel shows: http://HOST/showlinks/ipaddr.html, HOST fixed when the
// program is built (QUARNEL_PAGE_HOST). Defined in page_address.cpp, which each program
// compiles with its own host.
extern const char kPageAddress[];

} // namespace quarnel::ui
