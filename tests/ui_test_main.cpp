// main() of the GUI tests: a wxWidgets application without a main loop of its own, so
// that every test drives the dialogs through the event loop it polls.
#include <wx/app.h>
#include <wx/init.h>

#include <gtest/gtest.h>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override {
        SetAppDisplayName("Quarnel");
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "ui_tests: cannot start wxWidgets (is there a display?)\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
