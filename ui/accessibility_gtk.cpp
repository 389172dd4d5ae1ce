// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Accessible names on GTK: set on the ATK object of the control's widget (of a report
// list, its tree view's).
#include "accessibility.h"

#include <wx/dataview.h>

#include <dlfcn.h>

namespace quarnel::ui {

void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description) {
    if (!window) {
        return;
    }
    // GTK itself is loaded with wxWidgets; its development headers are not needed here.
    using GetAccessibleFn = void* (*)(void*);
    using SetTextFn = void (*)(void*, const char*);
    static const auto getAccessible =
        reinterpret_cast<GetAccessibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetTextFn>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    static const auto setDescription = reinterpret_cast<SetTextFn>(dlsym(RTLD_DEFAULT, "atk_object_set_description"));
    if (!getAccessible || !setName) {
        return;
    }
    void* widget = window->GetHandle();
    if (auto* list = dynamic_cast<wxDataViewCtrl*>(window)) {
        widget = list->GtkGetTreeView();
    }
    void* accessible = widget ? getAccessible(widget) : nullptr;
    if (!accessible) {
        return;
    }
    setName(accessible, name.utf8_str());
    if (setDescription && !description.empty()) {
        setDescription(accessible, description.utf8_str());
    }
}

} // namespace quarnel::ui
