#include "web_browser2.h"

#include <wx/settings.h>

namespace quarnel::ui {

CWebBrowser2::CWebBrowser2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_THEME) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

void CWebBrowser2::Navigate(const wxString& url) { m_url = url; }

} // namespace quarnel::ui
