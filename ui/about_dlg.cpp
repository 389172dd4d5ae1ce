// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "about_dlg.h"

#include "app_icon.h"
#include "resource.h"

namespace quarnel::ui {

namespace {

const TemplateItem kAboutItems[] = {
    {wxID_STATIC, ItemKind::Icon, nullptr, 11, 17, 20, 20, "Quarnel"},
    {wxID_STATIC, ItemKind::TextNoPrefix, "Quarnel 1.0 版", 40, 10, 119, 8, nullptr},
    {wxID_STATIC, ItemKind::Text, QUARNEL_NOTICE_TEXT, 40, 25, 119, 8, nullptr},
    {wxID_OK, ItemKind::DefPushButton, "确定", 178, 7, 50, 14, nullptr},
};

} // namespace

const DialogTemplate kAboutTemplate = {"关于 Quarnel", 235, 55, kAboutItems, std::size(kAboutItems)};

CAboutDlg::CAboutDlg(wxWindow* pParent) : CDialog(kAboutTemplate, pParent) {
    SetIcons(LoadMainIcons());
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK); // Esc ends it as OK does: it has nothing to cancel
}

} // namespace quarnel::ui
