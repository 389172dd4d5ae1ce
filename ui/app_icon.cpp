#include "app_icon.h"

#include "quarnel-16.xpm"
#include "quarnel-32.xpm"

namespace quarnel::ui {

wxIcon LoadMainIcon(int size) { return wxIcon(size >= 32 ? quarnel_32_xpm : quarnel_16_xpm); }

wxIconBundle LoadMainIcons() {
    wxIconBundle icons;
    icons.AddIcon(LoadMainIcon(32));
    icons.AddIcon(LoadMainIcon(16));
    return icons;
}

} // namespace quarnel::ui
