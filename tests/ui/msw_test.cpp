// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The dialog on MSW, read through the platform's own interfaces: the native list view and
// address control, the accessible objects of the named controls, the system menu and
// WM_SYSCOMMAND, and the resources of the built quarnel.exe (version block, icon group
// 128, string 101, no manifest).
#if defined(__WXMSW__)

#include "ui_driver.h"

#include <about_dlg.h>
#include <ip_address_ctrl.h>
#include <quarnel_dlg.h>
#include <resource.h>
#include <web_browser2.h>

#include <wx/msw/wrapwin.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <oleacc.h>
#include <oleidl.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace quarnel::test;
using quarnel::ui::CAboutDlg;
using quarnel::ui::CQuarnelDlg;

namespace {

// Drives a live dialog and then asks Windows, through window messages, accessibility calls and
// resource functions, whether the native side agrees with what the wx objects report. The dialog
// tests share a fixture that puts a database folder built from these ranges in place before it
// creates and focuses the dialog, and removes the two in reverse order. Small helpers turn
// handles, accessible objects and resource names into plain strings, so that a mismatch prints
// readably. The resource tests need no dialog of that kind: they open the built program from the
// folder of the test program and read its version block, icons and strings.
const std::vector<Range> kRanges = {
    {Ip(1, 2, 3, 0), Ip(1, 2, 3, 255), kChina, kBeijing},
    {Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), Gbk("美国"), Gbk("示例数据中心")},
    {Ip(192, 168, 1, 0), Ip(192, 168, 1, 255), Gbk("局域网"), Gbk("")},
};

// A failed call returns 0 characters and so gives an empty string, which makes the class
// comparison fail with a readable message instead of reading stale text.
std::wstring WindowClass(HWND hwnd) {
    wchar_t name[256] = {};
    const int n = ::GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    return std::wstring(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The window is dereferenced at once, so a FindWindow result passed in here must not be null.
HWND Hwnd(const wxWindow* w) {
    return static_cast<HWND>(w->GetHWND());
}

// The literals hold Chinese text as UTF-8 bytes; converting them explicitly keeps the result
// independent of the current locale.
wxString U(const char* utf8) {
    return wxString::FromUTF8(utf8);
}

// The built program beside this test program.
std::wstring DialogProgram() {
    return (ProgramFolder() / "quarnel.exe").wstring();
}

// ---- Accessible objects ------------------------------------------------------------------

struct ReleaseAccessible {
    // unique_ptr skips its deleter for a null pointer, so Release is called only on an object that
    // was really obtained.
    void operator()(IAccessible* object) const { object->Release(); }
};
using AccessiblePtr = std::unique_ptr<IAccessible, ReleaseAccessible>;

// What a screen reader gets for a window.
AccessiblePtr FromWindow(HWND hwnd) {
    // The result code is dropped on purpose of brevity: the pointer starts as null, so the
    // caller's test of the returned pointer shows whether an object arrived. The smart pointer
    // takes over the one reference the call hands out.
    IAccessible* object = nullptr;
    ::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&object));
    return AccessiblePtr(object);
}

// What the system itself would give for it.
AccessiblePtr StandardObject(HWND hwnd) {
    // This object is built directly by the system and does not ask the window through
    // WM_GETOBJECT, so it serves as the yardstick for what FromWindow returns for the same handle.
    IAccessible* object = nullptr;
    ::CreateStdAccessibleObject(hwnd, static_cast<LONG>(OBJID_CLIENT), __uuidof(IAccessible),
                                reinterpret_cast<void**>(&object));
    return AccessiblePtr(object);
}

// Accessibility methods take a child id in a VARIANT. VT_I4 with CHILDID_SELF addresses the object
// itself and not one of its children.
VARIANT Self() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// A text property of the object itself: its status and text.
std::string Text(IAccessible* object, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
    BSTR text = nullptr;
    const HRESULT hr = (object->*get)(Self(), &text);
    // The length comes from the BSTR itself, and a null BSTR is shown as an empty text. The copy
    // is made before the string is freed below.
    std::string out = wxString::Format("%08lx '%s'", static_cast<unsigned long>(hr),
                                       text ? wxString(text, ::SysStringLen(text)) : wxString())
                          .utf8_string();
    ::SysFreeString(text);
    return out;
}

// Everything a screen reader reads of an object but its name and description.
std::string SystemsPart(IAccessible* object) {
    // Zeroed variants and preset numbers give fixed output when a getter fails without writing, so
    // two objects that fail in the same way still compare equal.
    VARIANT role{}, state{};
    const HRESULT roleHr = object->get_accRole(Self(), &role);
    const HRESULT stateHr = object->get_accState(Self(), &state);
    LONG children = -1, x = 0, y = 0, cx = 0, cy = 0;
    const HRESULT childrenHr = object->get_accChildCount(&children);
    const HRESULT placeHr = object->accLocation(&x, &y, &cx, &cy, Self());
    std::ostringstream out;
    // Status codes, variant types, role and state are printed in hex, up to and including the
    // child count's status; std::dec then switches the counts and coordinates to decimal. Both
    // objects go through this one format, so a single string comparison covers every property.
    out << "role " << std::hex << roleHr << ' ' << role.vt << ' ' << role.lVal << ", state " << stateHr << ' '
        << state.vt << ' ' << state.lVal << ", value " << Text(object, &IAccessible::get_accValue) << ", action "
        << Text(object, &IAccessible::get_accDefaultAction) << ", children " << childrenHr << ' ' << std::dec
        << children << ", place " << placeHr << ' ' << x << ',' << y << ' ' << cx << 'x' << cy;
    return out.str();
}

// A shown dialog over a fixture database.
class NativeDialogTest : public ::testing::Test {
protected:
    // The database folder has to exist before the dialog is constructed. If the assertion fails,
    // the test body is skipped but TearDown still runs.
    void SetUp() override {
        m_db = std::make_unique<DbFolder>(kRanges);
        m_dlg = new CQuarnelDlg();
        ASSERT_TRUE(ShowAndFocus(m_dlg)) << "the dialog never got on screen with the focus";
    }
    void TearDown() override {
        // A test that destroys the dialog itself sets m_dlg to null, which prevents a second
        // Destroy here.
        if (m_dlg)
            m_dlg->Destroy();
        // Destroy on a top-level window only schedules the deletion. Running the event loop for a
        // moment lets it happen while the database folder still exists.
        Settle(20);
        m_db.reset();
    }
    HWND List() const { return Hwnd(m_dlg->FindWindow(IDC_RESULT_LIST)); }
    HWND Address() const { return Hwnd(m_dlg->FindWindow(IDC_IP_ADDRESS)); }
    // Asks the native control for the text, bypassing the wx list class. The row travels in wParam
    // and the column in iSubItem; the reply is the number of characters copied, which sets the
    // length of the string.
    std::wstring Cell(int row, int column) const {
        wchar_t text[128] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = static_cast<int>(std::size(text));
        const auto n =
            ::SendMessageW(List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return std::wstring(text, static_cast<std::size_t>(n));
    }

    std::unique_ptr<DbFolder> m_db;
    // A plain pointer, because wxWidgets deletes the window after Destroy; a smart pointer here
    // would delete it a second time.
    CQuarnelDlg* m_dlg = nullptr;
};

// Checks the native style bits and columns first, then row order through real queries. The queries
// run through the dialog's own handler, while the results are read back with list view messages.
TEST_F(NativeDialogTest, TheListIsTheSystemListViewInPlainReportMode) {
    ASSERT_EQ(WindowClass(List()), L"SysListView32");
    const LONG_PTR style = ::GetWindowLongPtrW(List(), GWL_STYLE);
    // The view mode is a small number inside the style and not a separate flag, so it must be
    // masked out before it is compared.
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_FALSE(style & LVS_SINGLESEL) << "several rows can be selected";
    EXPECT_FALSE(style & LVS_SORTASCENDING || style & LVS_SORTDESCENDING) << "rows stay where they are put";
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_EQ(::SendMessageW(List(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0) << "no extended styles";

    // The two columns, as the list itself holds them.
    const std::pair<const wchar_t*, int> columns[] = {{L"ip", 100}, {L"地址", 200}};
    for (int c = 0; c < 2; ++c) {
        wchar_t text[64] = {};
        LVCOLUMNW column{};
        // The mask names the members the control should fill in; without a flag here the matching
        // member would keep its zero.
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = text;
        column.cchTextMax = static_cast<int>(std::size(text));
        ASSERT_TRUE(::SendMessageW(List(), LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(std::wstring(text), columns[c].first) << "column " << c;
        EXPECT_EQ(column.cx, columns[c].second) << "column " << c;
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT) << "column " << c;
    }

    // Rows as the list holds them: the newest on top, or above the first selected row.
    for (const char* a : {"1.2.3.4", "8.8.8.8"}) {
        m_dlg->m_ipAddress->TypeText(0, a);
        m_dlg->OnQueryOne();
    }
    ASSERT_EQ(::SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(Cell(0, 0), L"8.8.8.8");
    EXPECT_EQ(Cell(0, 1), L"美国示例数据中心");
    EXPECT_EQ(Cell(1, 0), L"1.2.3.4");
    EXPECT_EQ(Cell(1, 1), L"中国北京市");
    LVITEMW selected{};
    // Only bits named in stateMask are changed, so this selects row 1 and leaves its other state
    // bits, such as the focus, alone.
    selected.stateMask = LVIS_SELECTED;
    selected.state = LVIS_SELECTED;
    ::SendMessageW(List(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
    m_dlg->m_ipAddress->TypeText(0, "9.9.9.9");
    m_dlg->OnQueryOne();
    EXPECT_EQ(Cell(1, 0), L"9.9.9.9");
    EXPECT_EQ(Cell(1, 1), L"未知数据");
    EXPECT_EQ(Cell(2, 0), L"1.2.3.4") << "the selected row moved one down";
}

// Keys typed into the system's address control: its value is what the single query reads.
TEST_F(NativeDialogTest, TheAddressControlIsTheSystemOneAndAnswersItsValue) {
    ASSERT_EQ(WindowClass(Address()), L"SysIPAddress32");
    EXPECT_TRUE(::GetWindowLongPtrW(Address(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(::GetWindowLongPtrW(Address(), GWL_ID), IDC_IP_ADDRESS);
    EXPECT_TRUE(m_dlg->m_ipAddress->IsBlank());
    const auto fields = m_dlg->m_ipAddress->GetFieldHandles();
    for (std::size_t f = 0; f < 4; ++f)
        EXPECT_NE(fields[f], nullptr) << "field " << f + 1;

    struct Case {
        const char* keys;
        std::uint32_t value;
        int filled;
    };
    // In the second case the digits split as 192, 168, 001 and 010 with no dots typed, which reads
    // as 192.168.1.10. In the third, two filled fields give a count of 2 and the value 10.20.0.0.
    const Case cases[] = {
        {"1.2.3.4", Ip(1, 2, 3, 4), 4},
        {"192168001010", Ip(192, 168, 1, 10), 4}, // a third digit moves on
        {"10.20", Ip(10, 20, 0, 0), 2},           // empty fields count as 0
    };
    for (const Case& c : cases) {
        m_dlg->m_ipAddress->ClearAddress();
        m_dlg->m_ipAddress->SetFieldFocus(0);
        // Keys go to whichever window has the focus, so typing has to wait until the first field
        // really holds it.
        ASSERT_TRUE(PollUntil([&] { return m_dlg->m_ipAddress->GetFocusedField() == 0; }));
        TypeKeys(c.keys);
        // Starts at 1, which no case expects, so an output that was never written cannot pass for
        // a correct value. The native read below uses the same trick.
        std::uint32_t value = 1;
        EXPECT_EQ(m_dlg->m_ipAddress->GetAddress(value), c.filled) << "keys '" << c.keys << "'";
        EXPECT_EQ(value, c.value) << "keys '" << c.keys << "'";
        DWORD native = 1;
        ::SendMessageW(Address(), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&native));
        EXPECT_EQ(native, c.value) << "keys '" << c.keys << "', IPM_GETADDRESS";
    }

    // Enter in the control runs the query on what was typed, and the dialog stays open.
    m_dlg->m_ipAddress->ClearAddress();
    m_dlg->m_ipAddress->SetFieldFocus(0);
    ASSERT_TRUE(PollUntil([&] { return m_dlg->m_ipAddress->GetFocusedField() == 0; }));
    // The carriage return stands for Enter. No earlier step in this test ran a query, so exactly
    // one row in the list shows that this key press did.
    TypeKeys("192.168.1.7\r");
    ASSERT_TRUE(PollUntil([&] { return m_dlg->m_listResults.GetItemCount() == 1; })) << "Enter ran no query";
    EXPECT_EQ(m_dlg->m_listResults.GetItemText(0, 0), "192.168.1.7");
    EXPECT_EQ(m_dlg->m_listResults.GetItemText(0, 1), U("局域网"));
    EXPECT_TRUE(m_dlg->IsShown());
}

// Tab leaves the address control as a whole, from any of its fields, and Shift+Tab comes
// back into it.
TEST_F(NativeDialogTest, TabLeavesTheAddressControlAsAWhole) {
    wxWindow* query = m_dlg->FindWindow(IDC_QUERY_ONE);
    // Starts in the second field, so a Tab that merely moved on to the third one would be noticed.
    m_dlg->m_ipAddress->SetFieldFocus(1);
    ASSERT_TRUE(PollUntil([&] { return m_dlg->m_ipAddress->GetFocusedField() == 1; }));
    TypeKeys("\t");
    EXPECT_TRUE(PollUntil([&] { return wxWindow::FindFocus() == query; })) << "Tab from a field goes to the button";
    PressKey(WXK_TAB, wxMOD_SHIFT);
    // Any field index from 0 up is accepted, since the point is that the focus is back inside the
    // control and not which field receives it.
    EXPECT_TRUE(PollUntil([&] { return m_dlg->m_ipAddress->GetFocusedField() >= 0; }))
        << "Shift+Tab from the button comes back into the address control";
}

// The named controls answer WM_GETOBJECT with the system's own accessible object but for
// its name and description: role, state, value (the digits of a field), children, place
// and default action are what the system says of the window.
TEST_F(NativeDialogTest, NamedControlsAreTheSystemsAccessibleObjectsWithTheirNames) {
    // Gives the four fields different digits, so that the value comparison below would notice a
    // field answering with the text of another.
    m_dlg->m_ipAddress->TypeText(0, "10.20.30.40");
    struct Named {
        HWND hwnd;
        wxString name, description;
    };
    // Six controls get an empty description, which turns the description check off for them; the
    // four address fields are added afterwards with both texts. Field numbers shown to the user
    // start at 1, so handle 0 is expected to be "输入IP 1".
    std::vector<Named> named;
    for (const auto& [id, name] : {std::pair{IDC_QUERY_ONE, "单个查询"}, std::pair{IDC_QUERY_BATCH, "批量查询"},
                                   std::pair{IDC_INPUT_PATH, "输入文件"}, std::pair{IDC_OUTPUT_PATH, "输出文件"},
                                   std::pair{IDC_RESULT_LIST, "查询结果"}, std::pair{IDC_IP_ADDRESS, "输入IP"}})
        named.push_back({Hwnd(m_dlg->FindWindow(id)), U(name), wxString()});
    const auto fields = m_dlg->m_ipAddress->GetFieldHandles();
    for (int f = 0; f < 4; ++f)
        named.push_back({static_cast<HWND>(fields[static_cast<std::size_t>(f)]),
                         wxString::Format(U("输入IP %d"), f + 1), wxString::Format(U("第 %d 段，0 到 255"), f + 1)});

    for (const Named& n : named) {
        const std::string what = n.name.utf8_string();
        const AccessiblePtr ours = FromWindow(n.hwnd);
        const AccessiblePtr standard = StandardObject(n.hwnd);
        ASSERT_TRUE(ours && standard) << what << ": no accessible object";
        EXPECT_EQ(Text(ours.get(), &IAccessible::get_accName), "00000000 '" + what + "'");
        if (!n.description.empty()) {
            EXPECT_EQ(Text(ours.get(), &IAccessible::get_accDescription),
                      "00000000 '" + n.description.utf8_string() + "'")
                << what;
        }
        EXPECT_EQ(SystemsPart(ours.get()), SystemsPart(standard.get())) << what;
        // The name could be right on an object that belongs to some other window. Mapping the
        // object back to a handle shows that it stands for this very control.
        HWND back = nullptr;
        EXPECT_EQ(::WindowFromAccessibleObject(ours.get(), &back), S_OK) << what;
        EXPECT_EQ(back, n.hwnd) << what;
    }
}

// A screen reader may hold an object past the dialog's end: it then no longer answers
// with the name, and neither it nor the window's end breaks anything.
TEST_F(NativeDialogTest, AnAccessibleObjectOutlivesItsWindow) {
    // Takes one ordinary control and one inner field of the address control, and keeps a reference
    // to each object across the destruction of the dialog.
    const std::pair<AccessiblePtr, std::string> held[] = {
        {FromWindow(Hwnd(m_dlg->FindWindow(IDC_QUERY_ONE))), "单个查询"},
        {FromWindow(static_cast<HWND>(m_dlg->m_ipAddress->GetFieldHandles()[0])), "输入IP 1"},
    };
    // Confirms the names while the windows live; otherwise the inequality after the destruction
    // would hold even for objects that had no name to begin with.
    for (const auto& [object, name] : held)
        ASSERT_EQ(Text(object.get(), &IAccessible::get_accName), "00000000 '" + name + "'");
    m_dlg->Destroy();
    m_dlg = nullptr;
    // Lets the scheduled deletion run, so the objects are questioned after their windows are gone.
    // Any reply other than success with the old name is accepted.
    Settle(20);
    for (const auto& [object, name] : held)
        EXPECT_NE(Text(object.get(), &IAccessible::get_accName), "00000000 '" + name + "'") << name;
}

TEST_F(NativeDialogTest, TheWebPanelIsTheSystemsWebBrowserControl) {
    wxWebView* view = m_dlg->m_browser->GetView();
    ASSERT_NE(view, nullptr) << "no web view in the panel";
    auto* control = static_cast<IUnknown*>(view->GetNativeBackend());
    ASSERT_NE(control, nullptr);
    // The class id is available through IOleObject. QueryInterface adds a reference, which is
    // given back right after the one call and before the next assertion, because a failed ASSERT
    // returns at once and would skip a later Release.
    IOleObject* object = nullptr;
    ASSERT_TRUE(SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))));
    CLSID clsid{};
    const HRESULT hr = object->GetUserClassID(&clsid);
    object->Release();
    ASSERT_TRUE(SUCCEEDED(hr));
    // A GUID in text form takes 38 characters with its braces, plus the terminator, so 40 is
    // enough.
    wchar_t text[40] = {};
    ::StringFromGUID2(clsid, text, static_cast<int>(std::size(text)));
    EXPECT_EQ(std::wstring(text), L"{8856F961-340A-11D0-A96B-00C04FD705A2}");
}

TEST_F(NativeDialogTest, TheSystemMenuEndsWithASeparatorAndTheAboutEntry) {
    // FALSE asks for the window's current menu, including added entries; TRUE would reset it to
    // the system default and drop them.
    const HMENU menu = ::GetSystemMenu(Hwnd(m_dlg), FALSE);
    ASSERT_NE(menu, nullptr);
    const int n = ::GetMenuItemCount(menu);
    ASSERT_GE(n, 3) << "the system's own entries come first";
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    // TRUE makes the number a position instead of a command id. With 9 entries, for example, the
    // separator is expected at position 7 and the About entry at 8.
    ASSERT_TRUE(::GetMenuItemInfoW(menu, static_cast<UINT>(n - 2), TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    wchar_t text[64] = {};
    MENUITEMINFOW about{};
    about.cbSize = sizeof about;
    about.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    about.dwTypeData = text;
    // On input this is the room in the buffer, in characters; the call replaces it with the length
    // of the text.
    about.cch = static_cast<UINT>(std::size(text));
    ASSERT_TRUE(::GetMenuItemInfoW(menu, static_cast<UINT>(n - 1), TRUE, &about));
    EXPECT_EQ(about.wID, static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(std::wstring(text), L"关于 Quarnel(&A)...");
    EXPECT_FALSE(about.fType & MFT_SEPARATOR);
}

TEST_F(NativeDialogTest, WmSysCommand16To31OpensTheAboutBoxAndTheRestIsTheSystems) {
    // These are the two ends of one block of sixteen: clearing the low four bits gives 16 for both
    // 16 and 31, while 32 stays 32. SendMessage returns only after the handler does, so the
    // expected dialog must be answered from inside the call, which the wxTEST_DIALOG hook takes
    // care of.
    for (WPARAM id : {WPARAM{16}, WPARAM{31}}) {
        wxTEST_DIALOG(
            ::SendMessageW(Hwnd(m_dlg), WM_SYSCOMMAND, id, 0),
            wxExpectDismissableModal<CAboutDlg>(wxID_OK).Describe(wxString::Format("About for %u", unsigned(id))));
    }
    {
        // The braces limit this guard to the single message that must not open a dialog.
        NoModalExpected none;
        ::SendMessageW(Hwnd(m_dlg), WM_SYSCOMMAND, 32, 0);
    }
    EXPECT_TRUE(m_dlg->IsShown());
}

// Does not use the fixture, because the dialog has to run its own modal loop here and the fixture
// has already shown one without it.
TEST(NativeDialog, WmSysCommandCloseEndsTheModalDialog) {
    DbFolder db(kRanges);
    CQuarnelDlg dlg;
    wxTimer watchdog;
    // Turns a hang into a failure: after ten seconds the dialog ends with -2, a value that cannot
    // be mistaken for wxID_CANCEL.
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dlg.EndModal(-2); });
    watchdog.StartOnce(10000);
    // ShowModal blocks, so the close command is queued beforehand and runs once the modal loop
    // handles events. Posting the message, instead of sending it, lets this callback return before
    // the dialog starts to close.
    dlg.CallAfter([&] { ::PostMessageW(Hwnd(&dlg), WM_SYSCOMMAND, SC_CLOSE, 0); });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL) << "-2: the dialog never ended";
    watchdog.Stop();
}

// ---- The resources of the built program ------------------------------------------------

// quarnel.exe loaded as a data file, for its resources.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading as a data file maps the program without running any of its code, which is enough
        // for the resource functions.
        m_module = ::LoadLibraryExW(DialogProgram().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_module, nullptr) << "cannot load quarnel.exe beside the tests";
    }
    void TearDown() override {
        // TearDown also runs when the load in SetUp failed, and then there is no module to free.
        if (m_module)
            ::FreeLibrary(m_module);
    }
    HMODULE m_module = nullptr;
};

TEST(ProgramVersion, TheVersionBlockHoldsTheProgramsStrings) {
    const std::wstring program = DialogProgram();
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &handle);
    ASSERT_GT(size, 0u) << "quarnel.exe has no version block";
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, block.data()));

    // VerQueryValueW returns pointers into the block and allocates nothing. They stay valid as
    // long as the vector does and must not be freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32)) << "a 32-bit Windows application";
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(
        ::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // For this entry the length counts bytes, and one language and code page pair takes two WORDs,
    // or 4 bytes.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0804) << "Chinese (PRC)";
    EXPECT_EQ(translation[1], 1200) << "Unicode";

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"CompanyName", L""},
        {L"FileDescription", L"Quarnel Microsoft 基础类应用程序"},
        {L"FileVersion", L"1, 0, 0, 1"},
        {L"InternalName", L"Quarnel"},
        {L"LegalCopyright", L"版权所有 (C) 2026 Quarnel 开发者"},
        {L"LegalTrademarks", L""},
        {L"OriginalFilename", L"Quarnel.EXE"},
        {L"ProductName", L"Quarnel 应用程序"},
        {L"ProductVersion", L"1, 0, 0, 1"},
    };
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        // The table name is the translation pair in hex: 0804 for the language and 04B0, which is
        // 1200, for the code page.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
        ASSERT_TRUE(::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            << wxString(name);
        // For strings the length counts characters including the terminator, so "Quarnel" reports
        // 8 and 7 are kept. The test for 0 stops the unsigned subtraction from wrapping round.
        EXPECT_EQ(std::wstring(value, length ? length - 1 : 0), expected) << wxString(name);
    }
    // The About box's notice line is the one of the version block.
    CAboutDlg about(nullptr);
    auto it = about.GetChildren().begin();
    // Skips the icon and the version line, the first two children, to reach the notice.
    std::advance(it, 2);
    EXPECT_EQ((*it)->GetLabel(), U("版权所有 (C) 2026 Quarnel 开发者"));
}

// The last argument carries the address of the caller's vector. A numeric resource id arrives
// disguised as a pointer and must not be read as text, so 128 becomes "#128"; real names are
// copied. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name));
    return TRUE;
}

// Names are returned in the order the system enumerates them, which the check for the first icon
// group relies on. A type without resources leaves the vector empty.
std::vector<std::wstring> ResourceNames(HMODULE module, LPCWSTR type) {
    std::vector<std::wstring> names;
    ::EnumResourceNamesW(module, type, CollectName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

#pragma pack(push, 2)
// Mirrors one entry as stored in the resource, which takes 14 bytes. With default alignment the
// struct would grow to 16, and both the size check and the offset of the second entry would be
// wrong.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, IconGroup128IsTheFirstAndHoldsBothSizes) {
    const auto groups = ResourceNames(m_module, MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front(), L"#128") << "Explorer shows the file with its first icon group";
    EXPECT_EQ(groups.size(), 1u) << "no other icon groups";

    // Names the language explicitly, so a group stored under another language does not satisfy the
    // lookup.
    const HRSRC found = ::FindResourceExW(m_module, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                          MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    ASSERT_NE(found, nullptr) << "icon group 128 in Chinese (PRC)";
    // The group: reserved, type and count (three WORDs), then the entries.
    const auto* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(m_module, found)));
    ASSERT_NE(dir, nullptr);
    // A header of 6 bytes and two entries of 14 make 34. Checking this first keeps the copies
    // below inside the resource.
    ASSERT_EQ(::SizeofResource(m_module, found), 6 + 2 * sizeof(GroupIconEntry));
    WORD count = 0;
    std::memcpy(&count, dir + 4, sizeof count);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < 2; ++i) {
        GroupIconEntry e;
        // Entries start at byte 6 and at byte 20. Copying them out avoids reading through a
        // pointer that may not be suitably aligned.
        std::memcpy(&e, dir + 6 + i * sizeof e, sizeof e);
        // The order counts as well as the sizes: the 32-pixel image has to come before the
        // 16-pixel one.
        const int side = i == 0 ? 32 : 16;
        EXPECT_EQ(e.width, side) << "image " << i;
        EXPECT_EQ(e.height, side) << "image " << i;
        EXPECT_EQ(e.colours, 16) << "image " << i << " has 16 colours";
        EXPECT_EQ(e.bitCount, 4) << "image " << i;
    }
    // The dialog's icons are these.
    EXPECT_TRUE(::LoadImageW(m_module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0));
}

TEST_F(ProgramResources, String101AndNoManifest) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0 LoadStringW copies nothing and stores a read-only pointer into the
    // resource instead. That text need not end in a terminator, so the returned length is used to
    // build the string.
    const int n = ::LoadStringW(m_module, IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::wstring(text, static_cast<std::size_t>(n)), L"关于 Quarnel(&A)...");
    EXPECT_TRUE(ResourceNames(m_module, MAKEINTRESOURCEW(24)).empty()) << "no application manifest (RT_MANIFEST)";
    EXPECT_TRUE(ResourceNames(m_module, MAKEINTRESOURCEW(1)).empty()) << "no cursors (wx.rc is not included)";
}

} // namespace

#endif // __WXMSW__
