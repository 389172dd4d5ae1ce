// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// main() of the GUI tests: a wxWidgets application without a main loop of its own, so
// that every test drives the dialogs through the event loop it polls.
#include <quarnel_app.h>

#include <wx/evtloop.h>
#include <wx/init.h>

#include <gtest/gtest.h>

namespace {

// The program's application class (so tests can run its InitInstance), started without
// its command line and without OnRun.
class TestApp : public quarnel::ui::CQuarnelApp {
public:
    bool OnInit() override {
        SetAppDisplayName("Quarnel");
        return true;
    }
};

// A wxWidgets assertion fails the running test instead of opening a box nobody answers.
void AssertToGTest(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (CTest's discovery, at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    wxSetAssertHandler(AssertToGTest);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "ui_tests: cannot start wxWidgets (is there a display?)\n");
        return 1;
    }
    // An active event loop, though never run: the tests poll it (wxApp::Yield), and on MSW
    // Yield dispatches the window messages only through the active loop.
    int result = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
