#include "app_icon.h"

#include "resource.h"

#if !defined(__WXMSW__)
#include "quarnel-16.xpm"
#include "quarnel-32.xpm"
#endif

namespace quarnel::ui {

wxIcon LoadMainIcon(int size) {
    const int side = size >= 32 ? 32 : 16;
#if defined(__WXMSW__)
    // "#128" names the numbered resource, as the platform's resource functions read it.
    return wxIcon(wxString::Format("#%d", IDR_MAINFRAME), wxBITMAP_TYPE_ICO_RESOURCE, side, side);
#else
    return wxIcon(side == 32 ? quarnel_32_xpm : quarnel_16_xpm);
#endif
}

wxIconBundle LoadMainIcons() {
    wxIconBundle icons;
    icons.AddIcon(LoadMainIcon(32));
    icons.AddIcon(LoadMainIcon(16));
    return icons;
}

} // namespace quarnel::ui
