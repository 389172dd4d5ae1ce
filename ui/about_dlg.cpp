#include "about_dlg.h"

#include "app_icon.h"

namespace quarnel::ui {

namespace {

const TemplateItem kAboutItems[] = {
    {wxID_STATIC, ItemKind::Icon, nullptr, 11, 17, 20, 20, "Quarnel"},
    {wxID_STATIC, ItemKind::TextNoPrefix, "Quarnel 1.0 版", 40, 10, 119, 8, nullptr},
    {wxID_STATIC, ItemKind::Text, "版权所有 (C) 2026 Quarnel 开发者", 40, 25, 119, 8, nullptr},
    {wxID_OK, ItemKind::DefPushButton, "确定", 178, 7, 50, 14, nullptr},
};

} // namespace

const DialogTemplate kAboutTemplate = {"关于 Quarnel", 235, 55, kAboutItems, std::size(kAboutItems)};

CAboutDlg::CAboutDlg(wxWindow* pParent) {
    Create(pParent, wxID_ANY, wxString::FromUTF8(kAboutTemplate.caption), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetFont(DialogFont());
    SetClientSize(ConvertDialogToPixels(wxSize(kAboutTemplate.cx, kAboutTemplate.cy)));
    CreateTemplateControls(this, kAboutTemplate);
    SetIcons(LoadMainIcons());
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK); // Esc ends it as OK does: it has nothing to cancel
    if (pParent)
        CentreOnParent();
    else
        Centre();
}

} // namespace quarnel::ui
