// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The web panel (a page from a local server, the shipped page when there is no server),
// the start-up through CQuarnelApp, and the About box from the dialog's window menu.
#include "ui_driver.h"
#if !defined(__WXMSW__)
#include "ui_http_server.h"
#endif

#include <about_dlg.h>
#include <ip_address_ctrl.h>
#include <quarnel_app.h>
#include <quarnel_dlg.h>
#include <resource.h>
#include <web_browser2.h>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <gtest/gtest.h>

#include <memory>

using namespace quarnel::test;
using quarnel::ui::CAboutDlg;
using quarnel::ui::CQuarnelDlg;

namespace {

wxString U(const char* utf8) {
    return wxString::FromUTF8(utf8);
}

const std::vector<Range> kRanges = {{Ip(1, 2, 3, 0), Ip(1, 2, 3, 255), kChina, kBeijing}};

#if !defined(__WXMSW__)
TEST(WebPanel, LoadsThePageFromTheConfiguredHost) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    LocalHttpServer server;
    std::string error;
    ASSERT_TRUE(server.Start(QUARNEL_TEST_PAGE_PORT, QUARNEL_RES_DIR, &error))
        << error << " (reconfigure with another -DQUARNEL_TEST_PAGE_PORT)";
    DbFolder db(kRanges);
    auto* dlg = new CQuarnelDlg();
    ASSERT_TRUE(ShowAndFocus(dlg));
    ASSERT_NE(dlg->m_browser->GetView(), nullptr);
    EXPECT_TRUE(PollUntil([&] { return dlg->m_browser->GetLoadedCount() > 0; }, 30000)) << "the page never loaded";
    EXPECT_EQ(dlg->m_browser->GetErrorCount(), 0);
    // The title may follow the end of the load by a moment.
    EXPECT_TRUE(PollUntil([&] { return dlg->m_browser->GetView()->GetCurrentTitle() == U("Quarnel IP 地址查询"); }))
        << "title: " << dlg->m_browser->GetView()->GetCurrentTitle();
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "/showlinks/ipaddr.html") << "the panel is sent to the page once, at start";
    dlg->Destroy();
    Settle(50);
}

#endif // !__WXMSW__

// Without a page to load, the panel shows the shipped one instead of the engine's error
// page. A Wine without Gecko shows an empty panel whatever it is sent: there, the dialog
// must only run on and answer.
TEST(WebPanel, WithNothingListeningItShowsTheShippedPageAndTheDialogWorks) {
    DbFolder db(kRanges);
    NoModalExpected noBoxes; // a failed load must not raise a message box
    auto* dlg = new CQuarnelDlg();
    ASSERT_TRUE(ShowAndFocus(dlg));
#if !defined(__WXMSW__)
    if (dlg->m_browser->GetView()) {
        EXPECT_TRUE(PollUntil([&] { return dlg->m_browser->GetErrorCount() > 0; }, 30000))
            << "the load to a port where nothing listens never failed";
        EXPECT_TRUE(PollUntil([&] { return dlg->m_browser->ShowsShippedPage(); })) << "no shipped page";
        EXPECT_TRUE(PollUntil([&] { return dlg->m_browser->GetView()->GetCurrentTitle() == U("Quarnel IP 地址查询"); }))
            << "title: " << dlg->m_browser->GetView()->GetCurrentTitle();
    }
#endif
    dlg->m_ipAddress->SetAddress(Ip(1, 2, 3, 4));
    ClickOn(dlg->FindWindow(IDC_QUERY_ONE));
    ASSERT_TRUE(PollUntil([&] { return dlg->m_listResults.GetItemCount() == 1; }));
    EXPECT_EQ(dlg->m_listResults.GetItemText(0, 1), U("中国北京市"));
    dlg->Destroy();
    Settle(50);
}

// The shipped page's text, for a panel without an engine.
TEST(WebPanel, PageTextKeepsTheBlocksOneALine) {
    const std::pair<const char*, const char*> cases[] = {
        {"<html><head><title>T</title><style>p { x: 1 }</style></head><body><h1>Head</h1><p>One\n  two</p></body>",
         "Head\nOne two"},
        {"<ul><li>a &amp; b</li><li>&lt;c&gt; &#x4E2D;&#25991;</li></ul>", "\u2022 a & b\n\u2022 <c> 中文"},
        {"x<br/>y<script>alert(1)</script>z &unknown; &", "x\nyz &unknown; &"},
    };
    for (const auto& [html, text] : cases)
        EXPECT_EQ(quarnel::ui::PageText(U(html)), U(text)) << html;
    const wxString shipped = quarnel::ui::PageText(wxString::FromUTF8(quarnel::ui::kShippedPage));
    EXPECT_TRUE(shipped.StartsWith(U("Quarnel —— 查询 IPv4 地址所在的位置\n\u2022 单个查询"))) << shipped;
}

TEST(StartUp, InitInstanceShowsTheDialogModallyAndReturnsFalse) {
    DbFolder db(kRanges);
    auto* app = dynamic_cast<quarnel::ui::CQuarnelApp*>(wxTheApp);
    ASSERT_NE(app, nullptr);
    bool result = true;
    wxTEST_DIALOG(result = app->InitInstance(), wxExpectDismissableModal<CQuarnelDlg>(wxID_CANCEL));
    EXPECT_FALSE(result);
}

#if !defined(__WXMSW__)
TEST(AboutBox, TheContextMenuEndsWithASeparatorAndTheAboutEntry) {
    DbFolder db(kRanges);
    auto* dlg = new CQuarnelDlg();
    dlg->InitDialog();
    const wxMenu* menu = dlg->GetSystemMenu(false)->GetMenu();
    const size_t n = menu->GetMenuItemCount();
    ASSERT_GE(n, 2u);
    EXPECT_TRUE(menu->FindItemByPosition(n - 2)->IsSeparator());
    EXPECT_EQ(menu->FindItemByPosition(n - 1)->GetId(), IDM_ABOUTBOX);
    EXPECT_EQ(menu->FindItemByPosition(n - 1)->GetItemLabel(), U("关于 Quarnel(&A)..."));
    dlg->Destroy();
    Settle(20);
}
#endif

TEST(AboutBox, EveryCommandFrom16To31OpensIt) {
    DbFolder db(kRanges);
    auto* dlg = new CQuarnelDlg();
    for (unsigned id = 16; id <= 31; ++id) {
        wxTEST_DIALOG(dlg->OnSysCommand(id, 0),
                      wxExpectDismissableModal<CAboutDlg>(wxID_OK).Describe(wxString::Format("About for %u", id)));
    }
    {
        NoModalExpected none;
        dlg->OnSysCommand(32, 0);
        dlg->OnSysCommand(15, 0);
    }
    dlg->Destroy();
    Settle(20);
}

TEST(AboutBox, TheCloseEntryEndsTheDialogAsItsCloseBoxDoes) {
    DbFolder db(kRanges);
    CQuarnelDlg dlg;
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dlg.EndModal(-2); });
    watchdog.StartOnce(10000);
    dlg.CallAfter([&] { dlg.OnSysCommand(SC_CLOSE, 0); });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL) << "-2: the dialog never ended";
    dlg.CallAfter([&] { dlg.Close(); }); // the title bar's close box
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL) << "-2: the dialog never ended";
    watchdog.Stop();
}

TEST(AboutBox, ShowsIconVersionNoticeAndOk) {
    CAboutDlg about(nullptr);
    EXPECT_EQ(about.GetTitle(), U("关于 Quarnel"));
    EXPECT_EQ(about.GetClientSize(), about.ConvertDialogToPixels(wxSize(235, 55)));
    const wxWindowList& children = about.GetChildren();
    ASSERT_EQ(children.size(), 4u);
    auto it = children.begin();
    EXPECT_TRUE(dynamic_cast<wxStaticBitmap*>(*it++) != nullptr) << "the icon comes first";
    EXPECT_EQ((*it++)->GetLabel(), U("Quarnel 1.0 版"));
    EXPECT_FALSE((*it++)->GetLabel().empty()) << "a notice line";
    auto* ok = dynamic_cast<wxButton*>(*it);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), U("确定"));
    EXPECT_EQ(ok->GetId(), wxID_OK);
}

// The whole road: the window menu (Alt+Space on MSW; on GTK its stand-in, the context
// menu, with Shift+F10) opens, its last entry the About box, which closes with its
// button, with Enter and with Esc, and the main dialog stays as it was.
// The popup menu and the About box run loops of their own, so the steps run from a timer
// (which fires in every loop) as a small state machine. Simulated input runs the event
// loop, so a step may end up inside the menu's loop: each tick first starts the next one
// as a fresh one-shot timer, which fires there too.
TEST(AboutBox, OpensFromTheContextMenuAndClosesWithButtonEnterAndEsc) {
    DbFolder db(kRanges);
    auto* dlg = new CQuarnelDlg();
    ASSERT_TRUE(ShowAndFocus(dlg));
    bool menuOpen = false;
    dlg->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        menuOpen = true;
        e.Skip();
    });
    auto findAbout = [] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* about = dynamic_cast<CAboutDlg*>(w); about && about->IsShownOnScreen())
                return about;
        return static_cast<CAboutDlg*>(nullptr);
    };

    wxUIActionSimulator& sim = Sim();
    enum class Way { Button, Enter, Esc };
    for (Way way : {Way::Button, Way::Enter, Way::Esc}) {
        const char* name = way == Way::Button ? "its button" : way == Way::Enter ? "Enter" : "Esc";
        int step = 0;
        int ticks = 0;
        bool sawAbout = false;
        menuOpen = false;
        wxTimer script;
        script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (step >= 4)
                return;
            script.StartOnce(50);
            ++ticks;
            CAboutDlg* about = findAbout();
            switch (step) {
            case 0: // the menu is up: Up wraps from the top to the last entry
                if (menuOpen || ticks > 10) {
                    sim.Char(WXK_UP);
                    sim.Char(WXK_RETURN);
                    step = 1;
                }
                break;
            case 1: // the About box is up: the pointer onto it (the X focus follows it)
                if (about) {
                    sawAbout = true;
                    const wxRect r =
                        way == Way::Button ? about->FindWindow(wxID_OK)->GetScreenRect() : about->GetScreenRect();
                    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
                    step = 2;
                }
                break;
            case 2:
                if (way == Way::Button)
                    sim.MouseClick();
                else
                    sim.Char(way == Way::Enter ? WXK_RETURN : WXK_ESCAPE);
                step = 3;
                break;
            case 3:
                if (!about)
                    step = 4;
                else if (ticks > 200)
                    about->EndModal(wxID_CANCEL); // never hang the run
                break;
            default: break;
            }
        });
        ShowAndFocus(dlg);
        dlg->FindWindow(IDC_QUERY_ONE)->SetFocus();
        ASSERT_TRUE(PollUntil([&] { return wxWindow::FindFocus() == dlg->FindWindow(IDC_QUERY_ONE); }));
        script.StartOnce(50);
#if defined(__WXMSW__)
        PressKey(WXK_SPACE, wxMOD_ALT);
#else
        PressKey(WXK_F10, wxMOD_SHIFT);
#endif
        EXPECT_TRUE(PollUntil([&] { return step == 4; }, 15000))
            << "About with " << name << ": stopped at step " << step << (sawAbout ? "" : ", never opened");
        script.Stop();
        EXPECT_TRUE(dlg->IsShown()) << "the main dialog stays after closing About with " << name;
        EXPECT_EQ(dlg->m_listResults.GetItemCount(), 0) << "nothing else happened to the main dialog";
    }
    dlg->Destroy();
    Settle(20);
}

} // namespace
