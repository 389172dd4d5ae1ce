// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The main dialog under Xvfb: start-up state, the address control's typing rules (our
// own control, where the platform has none), the single lookup (insertion position,
// texts, fallback), Enter and Esc, the screenshot.
#include "ui_driver.h"
#if !defined(__WXMSW__)
#include "ui_http_server.h"
#endif

#include <ip_address_ctrl.h>
#include <quarnel_dlg.h>
#include <resource.h>
#include <web_browser2.h>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace quarnel::test;
using quarnel::ui::CIPAddressCtrl;
using quarnel::ui::CQuarnelDlg;

namespace {

const std::vector<Range> kRanges = {
    {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), Gbk("澳大利亚"), Gbk("")},
    {Ip(1, 2, 3, 0), Ip(1, 2, 3, 255), kChina, kBeijing},
    {Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), Gbk("美国"), Gbk("示例数据中心")},
    {Ip(10, 20, 30, 0), Ip(10, 20, 30, 255), Gbk("局域网"), Gbk("内部网络")},
    {Ip(114, 114, 114, 0), Ip(114, 114, 114, 255), kChina, kTelecom},
};

wxString U(const char* utf8) {
    return wxString::FromUTF8(utf8);
}

// A shown main dialog over a fixture database, its focus in the address control.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = std::make_unique<DbFolder>(kRanges);
        m_dlg = new CQuarnelDlg();
        ASSERT_TRUE(ShowAndFocus(m_dlg)) << "the dialog never got on screen with the focus";
        ip()->SetFocus();
        ASSERT_TRUE(PollUntil([&] { return ip()->GetFocusedField() == 0; }));
    }
    void TearDown() override {
        if (m_dlg)
            m_dlg->Destroy();
        Settle(20);
        m_db.reset();
    }

    CIPAddressCtrl* ip() const { return m_dlg->m_ipAddress; }
    quarnel::ui::CListCtrl& list() const { return m_dlg->m_listResults; }
    quarnel::ui::CListView* view() const { return m_dlg->m_listResults.GetCtrl(); }
    wxTextCtrl* edit(int id) const { return dynamic_cast<wxTextCtrl*>(m_dlg->FindWindow(id)); }

    // Types an address into the control (from its first field) and presses the button.
    void Query(const std::string& address) {
        ip()->ClearAddress();
        ip()->TypeText(0, wxString::FromUTF8(address));
        const int before = list().GetItemCount();
        ClickOn(m_dlg->FindWindow(IDC_QUERY_ONE));
        ASSERT_TRUE(PollUntil([&] { return list().GetItemCount() == before + 1; })) << "no row for " << address;
    }
#if !defined(__WXMSW__)
    std::array<wxString, 4> Fields() const {
        return {ip()->GetField(0)->GetValue(), ip()->GetField(1)->GetValue(), ip()->GetField(2)->GetValue(),
                ip()->GetField(3)->GetValue()};
    }
#endif
    void SelectRows(std::initializer_list<int> rows) {
        list().SetItemState(-1, 0, LVIS_SELECTED);
        for (int r : rows)
            list().SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }

    std::unique_ptr<DbFolder> m_db;
    CQuarnelDlg* m_dlg = nullptr;
};

TEST_F(DialogTest, StartsWithTheTemplateTwoColumnsAndEmptyFields) {
    EXPECT_EQ(m_dlg->GetTitle(), "Quarnel");
    EXPECT_EQ(m_dlg->GetClientSize(), m_dlg->ConvertDialogToPixels(wxSize(347, 322)));
    // All 13 controls in their tab order, at their places in dialog units.
    const wxWindowList& children = m_dlg->GetChildren();
    ASSERT_EQ(children.size(), 13u);
    const int order[] = {IDC_IP_ADDRESS,
                         IDC_QUERY_ONE,
                         IDC_RESULT_LIST,
                         IDC_BROWSER,
                         -1,
                         IDC_CHOOSE_INPUT,
                         -1,
                         IDC_INPUT_PATH,
                         IDC_OUTPUT_PATH,
                         IDC_CHOOSE_OUTPUT,
                         -1,
                         IDC_QUERY_BATCH,
                         -1};
    std::size_t i = 0;
    for (const wxWindow* child : children) {
        if (order[i] != -1) {
            EXPECT_EQ(child->GetId(), order[i]) << "control " << i + 1 << " of the tab order";
        }
        ++i;
    }
    EXPECT_EQ(m_dlg->FindWindow(IDC_RESULT_LIST)->GetRect(),
              wxRect(m_dlg->ConvertDialogToPixels(wxPoint(6, 133)), m_dlg->ConvertDialogToPixels(wxSize(331, 182))));
    EXPECT_EQ(m_dlg->FindWindow(IDC_QUERY_BATCH)->GetLabel(), U("查询"));
    EXPECT_EQ(m_dlg->FindWindow(IDC_CHOOSE_INPUT)->GetLabel(), U("选择输入文件"));
    EXPECT_EQ(m_dlg->m_hIcon.GetIconCount(), 2u);

    ASSERT_EQ(list().GetColumnCount(), 2);
    EXPECT_EQ(list().GetColumnHeading(0), "ip");
    EXPECT_EQ(list().GetColumnWidth(0), 100);
    EXPECT_EQ(list().GetColumnHeading(1), U("地址"));
#if defined(__WXMSW__)
    EXPECT_EQ(list().GetColumnWidth(1), 200);
    EXPECT_FALSE(view()->HasFlag(wxLC_SINGLE_SEL)) << "several rows must be selectable";
#else
    // GTK's tree view stretches its last column over the rest of the list.
    EXPECT_GE(list().GetColumnWidth(1), 200);
    EXPECT_TRUE(view()->HasFlag(wxDV_MULTIPLE)) << "several rows must be selectable";
#endif
    EXPECT_EQ(list().GetItemCount(), 0);

    for (int id : {IDC_INPUT_PATH, IDC_OUTPUT_PATH}) {
        ASSERT_NE(edit(id), nullptr);
        EXPECT_TRUE(edit(id)->IsEmpty()) << "path field " << id << " starts empty";
        EXPECT_FALSE(edit(id)->IsEditable()) << "path field " << id << " is read-only";
    }
    EXPECT_TRUE(ip()->IsBlank());
    EXPECT_EQ(m_dlg->m_browser->GetRequestedUrl(), "http://" QUARNEL_PAGE_HOST "/showlinks/ipaddr.html");
    EXPECT_EQ(quarnel::ui::kPageAddress, std::string("http://" QUARNEL_PAGE_HOST "/showlinks/ipaddr.html"));
}

TEST(DialogStartUp, TheFocusStartsInTheAddressControl) {
    DbFolder db(kRanges);
    auto* dlg = new CQuarnelDlg();
    ASSERT_TRUE(ShowAndFocus(dlg));
    EXPECT_TRUE(PollUntil([&] { return dlg->m_ipAddress->GetFocusedField() == 0; }))
        << "focus is on " << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName() : L"none");
    dlg->Destroy();
    Settle(20);
}

// As screen readers read them: through AT-SPI on GTK, through AccessibleObjectFromWindow
// on MSW, where the controls' texts alone would name both query buttons "查询".
TEST_F(DialogTest, EveryControlHasAnAccessibleName) {
    const std::pair<int, const char*> named[] = {
        {IDC_QUERY_ONE, "单个查询"},   {IDC_RESULT_LIST, "查询结果"}, {IDC_CHOOSE_INPUT, "选择输入文件"},
        {IDC_INPUT_PATH, "输入文件"},  {IDC_OUTPUT_PATH, "输出文件"}, {IDC_CHOOSE_OUTPUT, "选择输出文件"},
        {IDC_QUERY_BATCH, "批量查询"}, {IDC_BROWSER, "网页"},
    };
    for (const auto& [id, name] : named)
        EXPECT_EQ(AccessibleName(m_dlg->FindWindow(id)), U(name)) << "control " << id;
    EXPECT_EQ(AccessibleName(ip()), U("输入IP"));
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(AccessibleName(ip(), f), wxString::Format(U("输入IP %d"), f + 1)) << "field " << f + 1;
}

#if !defined(__WXMSW__)
// Our own address control. The typing rules, as keys typed into the first field and the
// four fields they leave.
TEST_F(DialogTest, AddressControlFollowsTheTypingRules) {
    struct Case {
        const char* keys;
        std::array<const char*, 4> fields;
        std::uint32_t value;
        int filled;
    };
    const Case cases[] = {
        {"", {"", "", "", ""}, 0, 0},
        {"1.2.3.4", {"1", "2", "3", "4"}, Ip(1, 2, 3, 4), 4},
        {"192168001010", {"192", "168", "001", "010"}, Ip(192, 168, 1, 10), 4}, // a third digit moves on
        {"300", {"255", "", "", ""}, Ip(255, 0, 0, 0), 1},                      // above 255 becomes 255
        {"99999", {"255", "99", "", ""}, Ip(255, 99, 0, 0), 2},
        {"1a-2 b", {"12", "", "", ""}, Ip(12, 0, 0, 0), 1}, // digits only
        {"1..2", {"1", "2", "", ""}, Ip(1, 2, 0, 0), 2},    // a dot in an empty field stays
        {".5", {"5", "", "", ""}, Ip(5, 0, 0, 0), 1},
        {"1.2.3.4.5", {"1", "2", "3", "45"}, Ip(1, 2, 3, 45), 4}, // no field after the fourth
        {"12.<<", {"1", "", "", ""}, Ip(1, 0, 0, 0), 1},          // Backspace to the previous end
        {"1.2.<<<9", {"19", "", "", ""}, Ip(19, 0, 0, 0), 1},
        {"1.2.3.4<<5", {"1", "2", "35", ""}, Ip(1, 2, 35, 0), 3},
        {"..<<1", {"1", "", "", ""}, Ip(1, 0, 0, 0), 1},     // Backspace in the first field
        {"1.2{{3", {"13", "2", "", ""}, Ip(13, 2, 0, 0), 2}, // Left at a start: previous end
        {"12}3", {"12", "3", "", ""}, Ip(12, 3, 0, 0), 2},   // Right at an end: next start
    };
    for (const Case& c : cases) {
        ip()->ClearAddress();
        ip()->GetField(0)->SetFocus();
        ASSERT_TRUE(PollUntil([&] { return wxWindow::FindFocus() == ip()->GetField(0); }));
        TypeKeys(c.keys);
        const auto fields = Fields();
        for (std::size_t f = 0; f < 4; ++f)
            EXPECT_EQ(fields[f], c.fields[f]) << "keys '" << c.keys << "', field " << f + 1;
        std::uint32_t value = 1;
        EXPECT_EQ(ip()->GetAddress(value), c.filled) << "keys '" << c.keys << "'";
        EXPECT_EQ(value, c.value) << "keys '" << c.keys << "'";
    }
}

TEST_F(DialogTest, TabLeavesTheAddressControlAsAWhole) {
    ip()->GetField(1)->SetFocus();
    ASSERT_TRUE(PollUntil([&] { return wxWindow::FindFocus() == ip()->GetField(1); }));
    TypeKeys("\t");
    EXPECT_TRUE(PollUntil([&] { return wxWindow::FindFocus() == m_dlg->FindWindow(IDC_QUERY_ONE); }))
        << "Tab from a field goes on to the query button";
    m_dlg->FindWindow(IDC_QUERY_ONE)->SetFocus();
    ASSERT_TRUE(PollUntil([&] { return wxWindow::FindFocus() == m_dlg->FindWindow(IDC_QUERY_ONE); }));
    PressKey(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(PollUntil([&] { return wxWindow::FindFocus() && wxWindow::FindFocus()->GetParent() == ip(); }))
        << "Shift+Tab from the button comes back into the address control";
    ip()->GetField(2)->SetFocus();
    ASSERT_TRUE(PollUntil([&] { return wxWindow::FindFocus() == ip()->GetField(2); }));
    PressKey(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(PollUntil([&] { return wxWindow::FindFocus() && wxWindow::FindFocus()->GetParent() != ip(); }))
        << "Shift+Tab from a field leaves the control backwards";
    ;
}

TEST_F(DialogTest, PastingAWholeAddressFillsAllFourFields) {
    const std::pair<const char*, std::array<const char*, 4>> cases[] = {
        {"10.20.30.40", {"10", "20", "30", "40"}},
        {" 8.8.4.4\n", {"8", "8", "4", "4"}},
        {"1.2.3.999", {"1", "2", "3", "255"}},
        {"77", {"77", "", "", ""}}, // not an address: typed into the field
    };
    for (const auto& [text, expected] : cases) {
        ip()->ClearAddress();
        // Pasted into the third field: a whole address still lands in all four.
        ip()->GetField(text[0] == '7' ? 0 : 2)->SetFocus();
        ASSERT_TRUE(PollUntil([&] { return wxWindow::FindFocus() != nullptr; }));
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
        PressKey('V', wxMOD_CONTROL);
        ASSERT_TRUE(PollUntil([&] { return !ip()->IsBlank(); })) << "paste of '" << text << "' did nothing";
        const auto fields = Fields();
        for (std::size_t f = 0; f < 4; ++f)
            EXPECT_EQ(fields[f], expected[f]) << "paste '" << text << "', field " << f + 1;
    }
}

#endif // !__WXMSW__

TEST_F(DialogTest, QueryShowsTheDatabaseTextsInChinese) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.2.3.4", "中国北京市"},
        {"8.8.8.8", "美国示例数据中心"},
        {"114.114.114.114", "中国电信"},
        {"1.0.0.1", "澳大利亚"},
        {"9.9.9.9", "未知数据"},               // in no range
        {"255.255.255.255", "未知数据"},       // never looked up
        {"010.020.030.040", "局域网内部网络"}, // shown canonical, read as decimal
    };
    for (const auto& [address, text] : cases) {
        Query(address);
        EXPECT_EQ(list().GetItemText(0, 1), U(text)) << "address " << address;
    }
    EXPECT_EQ(list().GetItemText(0, 0), "10.20.30.40") << "the address column shows the canonical form";
}

TEST_F(DialogTest, AnEmptyControlLooksUpTheZeroAddress) {
    ClickOn(m_dlg->FindWindow(IDC_QUERY_ONE));
    ASSERT_TRUE(PollUntil([&] { return list().GetItemCount() == 1; }));
    EXPECT_EQ(list().GetItemText(0, 0), "0.0.0.0");
    EXPECT_EQ(list().GetItemText(0, 1), U("未知数据"));
}

TEST(DialogWithoutDatabase, EveryLookupGivesTheFallbackText) {
    DbFolder empty; // the current directory has no qqwry.dat
    auto* dlg = new CQuarnelDlg();
    ASSERT_TRUE(ShowAndFocus(dlg));
    dlg->m_ipAddress->SetAddress(Ip(1, 2, 3, 4));
    dlg->OnQueryOne();
    ASSERT_EQ(dlg->m_listResults.GetItemCount(), 1);
    EXPECT_EQ(dlg->m_listResults.GetItemText(0, 0), "1.2.3.4");
    EXPECT_EQ(dlg->m_listResults.GetItemText(0, 1), U("未知数据"));
    dlg->Destroy();
    Settle(20);
}

// The new row goes to the first selected row's position, or to the top.
TEST_F(DialogTest, NewRowsGoAboveTheFirstSelectedRow) {
    for (const char* a : {"1.0.0.1", "1.0.0.2", "1.0.0.3", "1.0.0.4"})
        Query(a);
    auto rows = [&] {
        std::string s;
        for (int r = 0; r < list().GetItemCount(); ++r)
            s += list().GetItemText(r, 0).Mid(6).ToStdString(); // the last digit(s) of 1.0.0.x
        return s;
    };
    ASSERT_EQ(rows(), "4321") << "with no row selected every row goes to the top";

    struct Case {
        std::initializer_list<int> selected;
        const char* address;
        const char* after;
    };
    const Case cases[] = {
        {{}, "1.0.0.5", "54321"},
        {{2}, "1.0.0.6", "546321"},        // one row: the new row takes its place
        {{4, 1, 5}, "1.0.0.7", "5746321"}, // several rows: the topmost decides
    };
    for (const Case& c : cases) {
        SelectRows(c.selected);
        Query(c.address);
        EXPECT_EQ(rows(), c.after) << "after querying " << c.address;
    }
    // The selection stays on the moved row, so the next row goes directly above it again.
    SelectRows({3});
    Query("1.0.0.8");
    Query("1.0.0.9");
    EXPECT_EQ(rows(), "574896321");
}

TEST(DialogKeys, EnterInTheAddressControlQueriesAndEscCloses) {
    DbFolder db(kRanges);
    CQuarnelDlg dlg;
    int rowsWhenEscPressed = -1;
    bool stillOpenAfterEnter = false;
    // The script runs inside the modal loop; a watchdog ends a loop that would hang.
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dlg.EndModal(-2); });
    watchdog.StartOnce(20000);
    dlg.CallAfter([&] {
        if (!PollUntil([&] { return dlg.IsShownOnScreen(); }))
            return;
        ShowAndFocus(&dlg);
        dlg.m_ipAddress->SetFieldFocus(0);
        PollUntil([&] { return dlg.m_ipAddress->GetFocusedField() == 0; });
        TypeKeys("1.2.3.4\r");
        PollUntil([&] { return dlg.m_listResults.GetItemCount() == 1; });
        // The next address typed replaces the last one, field by field.
        TypeKeys("8.8.8.8\r");
        PollUntil([&] { return dlg.m_listResults.GetItemCount() == 2; });
        Settle(100);
        stillOpenAfterEnter = dlg.IsModal();
        // Enter elsewhere (here on the result list) does not end the dialog either.
        dlg.m_listResults.GetCtrl()->SetFocus();
        Settle(50);
        TypeKeys("\r");
        Settle(100);
        stillOpenAfterEnter = stillOpenAfterEnter && dlg.IsModal();
        rowsWhenEscPressed = dlg.m_listResults.GetItemCount();
        TypeKeys("\x1b");
    });
    const int result = dlg.ShowModal();
    watchdog.Stop();
    EXPECT_EQ(result, wxID_CANCEL) << "Esc ends the dialog (-2: it never ended)";
    EXPECT_TRUE(stillOpenAfterEnter) << "Enter must never end the dialog";
    EXPECT_EQ(rowsWhenEscPressed, 2);
    EXPECT_EQ(dlg.m_listResults.GetItemText(0, 0), "8.8.8.8") << "the second address replaced the first";
    EXPECT_EQ(dlg.m_listResults.GetItemText(1, 1), U("中国北京市"));
}

// Kept in the build tree for the README: the dialog holding a few rows, its page loaded
// from a local server (on GTK), a batch chosen.
TEST(DialogScreenshot, SavesTheDialogWithAFewRows) {
#if !defined(__WXMSW__)
    LocalHttpServer server;
    std::string error;
    const bool serving = server.Start(QUARNEL_TEST_PAGE_PORT, QUARNEL_RES_DIR, &error);
#endif
    DbFolder db(kRanges);
    auto* dlg = new CQuarnelDlg();
    ASSERT_TRUE(ShowAndFocus(dlg));
#if !defined(__WXMSW__)
    if (serving && dlg->m_browser->GetView())
        PollUntil([&] { return dlg->m_browser->GetLoadedCount() > 0; }, 20000);
#endif
    for (const char* a : {"114.114.114.114", "10.20.30.40", "8.8.8.8", "1.2.3.4"}) {
        dlg->m_ipAddress->ClearAddress();
        dlg->m_ipAddress->TypeText(0, a);
        dlg->OnQueryOne();
    }
    dlg->m_ipAddress->TypeText(0, "1.2.3.4");
#if defined(__WXMSW__)
    dlg->m_strInputFile = "C:\\Users\\demo\\addresses.txt";
    const std::filesystem::path file = ProgramFolder().parent_path() / "screenshots" / "dialog-windows.png";
#else
    dlg->m_strInputFile = "/home/demo/addresses.txt";
    const std::filesystem::path file = std::filesystem::path(QUARNEL_SCREENSHOT_DIR) / "dialog.png";
#endif
    dlg->m_strOutputFile = "locations.txt";
    dlg->UpdateData(false);
    const bool saved = SaveScreenshot(dlg, file);
    dlg->Destroy();
    Settle(20);
#if defined(__WXMSW__)
    ASSERT_TRUE(saved) << "the screen could not be saved";
#else
    if (!saved)
        GTEST_SKIP() << "no screenshot tool (ImageMagick's import) at hand";
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
#endif
}

} // namespace
