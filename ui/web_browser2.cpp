// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The web panel: its engine, the page address, and the shipped page when the page cannot
// be loaded. What the platform's engine needs apart is in web_browser2_msw.cpp and
// web_browser2_gtk.cpp.
#include "web_browser2.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/webview.h>

namespace quarnel::ui {

// The size is passed explicitly, so the conversion doesn't look for a terminating zero in the
// built-in bytes.
wxString ShippedPage() {
    return wxString::FromUTF8(kShippedPage, kShippedPageSize);
}

CWebBrowser2::CWebBrowser2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_THEME | wxTAB_TRAVERSAL) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    const char* const backend = Backend();
    // The view stays null when the backend is missing, and the constructor then stops before
    // binding any handlers. The panel remains empty until Navigate puts the label in.
    if (wxWebView::IsBackendAvailable(backend)) {
        m_pView = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, GetClientSize(), backend);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    if (!m_pView) {
        return;
    }
    sizer->Add(m_pView, 1, wxEXPAND);
    // Loads are counted, never reported: a page that cannot be reached must not raise a
    // message or block the dialog.
    m_pView->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
        // The blank page is never counted as a load. It matters only while m_bWriteShipped is set,
        // when its arrival means there is a document to write the shipped page into.
        if (e.GetURL() != wxWebViewDefaultURLStr) {
            ++m_nLoaded;
        } else if (m_bWriteShipped) {
            // Cleared before SetPage, because that call can raise another loaded event for the
            // same blank address, which would write the page again.
            m_bWriteShipped = false;
            m_pView->SetPage(ShippedPage(), wxWebViewDefaultURLStr);
        }
    });
    m_pView->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& e) {
        // Cancelled loads are counted here too, though they don't bring up the shipped page.
        ++m_nErrors;
        // A load that a newer one replaced is no failure of the page. The engine shows
        // its error page once this handler returns; ours replaces it right after.
        if (e.GetInt() != wxWEBVIEW_NAV_ERR_USER_CANCELLED && !m_bShipped) {
            CallAfter([this] { ShowShippedPage(); });
        }
    });
}

// The view is a child window, which the base class destroys after this body, so it is still alive
// for ReleaseEngine and must not be deleted here.
CWebBrowser2::~CWebBrowser2() {
    if (m_pView) {
        ReleaseEngine();
    }
}

void CWebBrowser2::Navigate(const wxString& url) {
    m_url = url;
    // Resetting both flags lets a failure of the new address show the shipped page again, and
    // drops a shipped page still waiting for its blank document.
    m_bShipped = false;
    m_bWriteShipped = false;
    if (m_pView) {
        m_pView->LoadURL(url);
    } else {
        ShowShippedPage();
    }
}

void CWebBrowser2::ShowShippedPage() {
    if (m_bShipped) {
        return;
    }
    // Set before the page goes in, so an error raised while placing it doesn't start a second
    // round.
    m_bShipped = true;
    if (m_pView) {
        PutShippedPage();
        return;
    }
    // The label is made once and kept, so a later Navigate without an engine reuses it.
    if (!m_pText) {
        const wxSize client = GetClientSize();
        m_pText = new wxStaticText(this, wxID_ANY, PageText(ShippedPage()), wxPoint(4, 2),
                                   wxSize(client.x - 8, client.y - 4), wxST_NO_AUTORESIZE);
        m_pText->Wrap(client.x - 8);
    }
}

// Works in two passes: the scan writes a newline at block tags, then the split drops empty lines.
// "<h1>A  &amp; B</h1><p>C" becomes "\nA & B\n\nC" and then "A & B\nC".
wxString PageText(const wxString& html) {
    // A no-break space becomes an ordinary one but goes through put, so two in a row stay two
    // instead of folding.
    static const std::pair<const char*, wxUniChar> kReferences[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '},
    };
    wxString text;
    bool space = false;
    // Whitespace is held back until the next character, so a run gives one space, and none at the
    // start of a line.
    auto put = [&](wxUniChar ch) {
        if (space && !text.empty() && text.Last() != '\n') {
            text += ' ';
        }
        space = false;
        text += ch;
    };
    const std::size_t n = html.length();
    for (std::size_t i = 0; i < n;) {
        const wxUniChar ch = html[i];
        if (ch == '<') {
            // A '<' that is never closed ends the scan, and the rest of the text is dropped.
            const std::size_t close = html.find('>', i);
            if (close == wxString::npos) {
                break;
            }
            wxString tag = html.substr(i + 1, close - i - 1).Lower();
            const bool end = tag.StartsWith("/", &tag);
            const wxString name = tag.BeforeFirst(' ').BeforeFirst('/'); // <br/> is "br"
            i = close + 1;
            if (!end && (name == "head" || name == "style" || name == "script")) {
                const std::size_t skip = html.Lower().find("</" + name, i);
                i = skip == wxString::npos ? n : html.find('>', skip) + 1;
                continue;
            }
            // A closing li adds nothing, since the next item or block starts its own line.
            if (name == "li" && !end) {
                text += wxString::FromUTF8("\n\u2022 ");
                space = false;
            } else if (name == "br" || name == "p" || name == "div" || name == "ul" || name == "ol" || name == "tr" ||
                       (name.length() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')) {
                text += '\n';
                space = false;
            }
            continue;
        }
        if (ch == '&') {
            const std::size_t semi = html.find(';', i);
            // At most seven characters may stand between '&' and ';'. Otherwise the '&' is
            // ordinary text.
            if (semi != wxString::npos && semi - i <= 8) {
                const wxString ref = html.substr(i + 1, semi - i - 1);
                long code = 0;
                bool known = false;
                // "&#x2022;" and "&#8226;" both give code 8226, the bullet.
                if (ref.StartsWith("#x") || ref.StartsWith("#X")) {
                    known = ref.Mid(2).ToLong(&code, 16);
                } else if (ref.StartsWith("#")) {
                    known = ref.Mid(1).ToLong(&code, 10);
                }
                if (known && code > 0 && code <= 0x10FFFF) {
                    put(wxUniChar(static_cast<unsigned>(code)));
                    i = semi + 1;
                    continue;
                }
                // Names match case-sensitively. An unlisted one such as "&copy;" stays in the text
                // as written.
                for (const auto& [name, value] : kReferences) {
                    if (ref == name) {
                        put(value);
                        i = semi + 1;
                        known = true;
                        break;
                    }
                }
                if (known) {
                    continue;
                }
            }
        }
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            space = true;
        } else {
            put(ch);
        }
        ++i;
    }
    // One line per block, without the blank lines between blocks.
    wxString result;
    // The '\0' turns off wxSplit's escape character, a backslash by default, so backslashes in the
    // page survive.
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        wxString l = line;
        l.Trim(true).Trim(false);
        if (l.empty()) {
            continue;
        }
        if (!result.empty()) {
            result += '\n';
        }
        result += l;
    }
    return result;
}

} // namespace quarnel::ui
