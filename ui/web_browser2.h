// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CWebBrowser2: the web panel (control 1004), a panel that holds a wxWebView: the system's
// web browser control on MSW (wxWebView's IE backend), WebKitGTK on GTK. Navigate starts a
// load and returns at once. When the page cannot be loaded (no network, a host that leads
// nowhere), the panel shows the page shipped with the program instead of the engine's
// error page; without any engine, the shipped page's text. Nothing is ever reported: a
// page that fails to load never stops the dialog.
#pragma once

#include <wx/panel.h>
#include <wx/string.h>

#include <cstddef>

class wxStaticText;
class wxWebView;

namespace quarnel::ui {

class CWebBrowser2 : public wxPanel {
public:
    CWebBrowser2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~CWebBrowser2() override;

    void Navigate(const wxString& url);

    const wxString& GetRequestedUrl() const { return m_url; }
    wxWebView* GetView() const { return m_pView; }
    // Loads of a page that ended, and loads that failed, since the panel was made.
    int GetLoadedCount() const { return m_nLoaded; }
    int GetErrorCount() const { return m_nErrors; }
    // Whether the panel shows the shipped page (or, without an engine, its text).
    bool ShowsShippedPage() const { return m_bShipped; }

private:
    void ShowShippedPage();
    // The platform's part, one file of the pair (web_browser2_msw.cpp, web_browser2_gtk.cpp):
    // the engine's backend, how the shipped page goes into the engine, and what the engine
    // needs let go before the panel is destroyed.
    static const char* Backend();
    void PutShippedPage();
    void ReleaseEngine();

    wxWebView* m_pView = nullptr;
    wxStaticText* m_pText = nullptr; // the shipped page's text, without an engine
    wxString m_url;
    int m_nLoaded = 0;
    int m_nErrors = 0;
    bool m_bShipped = false;
    bool m_bWriteShipped = false; // the shipped page goes in once the empty page has loaded
};

// The page the panel shows: http://HOST/showlinks/ipaddr.html, HOST fixed when the
// program is built (QUARNEL_PAGE_HOST). Defined in page_address.cpp, which each program
// compiles with its own host.
extern const char kPageAddress[];

// The page shipped with the program (res/showlinks/ipaddr.html, UTF-8), built in.
extern const char kShippedPage[];
extern const std::size_t kShippedPageSize;
wxString ShippedPage(); // the same, as text

// The text of a page for a plain label: its title, then its headings, paragraphs and
// list items one a line; tags dropped, the common character references decoded.
wxString PageText(const wxString& html);

} // namespace quarnel::ui
