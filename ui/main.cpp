// quarnel: the desktop dialog.
#include "quarnel_app.h"

wxIMPLEMENT_APP(quarnel::ui::CQuarnelApp);
