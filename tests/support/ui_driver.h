// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The dialog driver of the GUI tests: a wxWidgets application for the test run, waiting
// for effects by polling the event loop, simulated input, a folder holding a fixture
// database as the current directory, and screenshots.
#pragma once

#include "db_assembler.h"

#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace quarnel::ui {
class CIPAddressCtrl;
}

namespace quarnel::test {

// Runs the event loop until cond holds or timeoutMs passes; true when it held.
bool PollUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
// Lets pending events run for a moment (after an action whose effect is an absence).
void Settle(int ms = 100);

// Shows a top-level window, waits until it is on screen and has the keyboard focus.
bool ShowAndFocus(wxWindow* window);

// The one input simulator of the run (each holds a display connection of its own).
wxUIActionSimulator& Sim();

// Simulated keyboard input to the window that has the focus. In keys, '<' stands for
// Backspace, '\r' for Enter, '\x1b' for Esc, '\t' for Tab, '{' and '}' for Left and
// Right; everything else is typed.
void TypeKeys(const std::string& keys);
// Presses a key with modifiers (wxMOD_*), e.g. Ctrl+V.
void PressKey(int keycode, int modifiers = 0);
// A left click in the middle of the window.
void ClickOn(wxWindow* window);

// A fresh folder with qqwry.dat (built from ranges) that is the current directory for
// the object's life.
class DbFolder {
public:
    explicit DbFolder(const std::vector<Range>& ranges);
    DbFolder(); // a folder without any database
    ~DbFolder();
    const std::filesystem::path& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    std::filesystem::path m_previous;
};

// A UTF-8 text in code page 936, for fixture databases.
std::string Gbk(const char* utf8);

// Saves what the screen shows of the window as a PNG (on MSW as a BMP of the same name
// but for the extension); false when it could not.
bool SaveScreenshot(wxWindow* window, const std::filesystem::path& file);

// A path as the text a file dialog gives for it.
wxString PathText(const std::filesystem::path& p);
// The folder of the running test program (the build tree's bin/, beside the programs).
std::filesystem::path ProgramFolder();

// The hook behind wxTEST_DIALOG in these tests: a failed expectation is a test failure
// (not an assertion box), and a dialog that nobody expected is dismissed with Cancel
// instead of being shown, so a wrong dialog never hangs the run.
class GTestModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog* dlg) override {
        const int rc = wxTestingModalHook::Enter(dlg);
        return rc == wxID_NONE ? wxID_CANCEL : rc;
    }
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};

// While it lives, any modal dialog fails the test and is dismissed.
class NoModalExpected : public GTestModalHook {
public:
    ~NoModalExpected() override { CheckUnmetExpectations(); }
};

// Expects a message box with this text (UTF-8), captioned with the application's title.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(const char* utf8) : m_text(wxString::FromUTF8(utf8)) {}
    explicit ExpectMessage(const wxString& text) : m_text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), m_text.utf8_string());
        EXPECT_EQ(dlg->GetTitle().utf8_string(), "Quarnel");
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "message box \"" + m_text + "\""; }

private:
    wxString m_text;
};

// The name that assistive technology reads for a control, "" if none: on GTK its ATK
// name, on MSW the name of the accessible object that AccessibleObjectFromWindow gives.
wxString AccessibleName(wxWindow* window);
// The same for field nField (0 to 3) of an address control.
wxString AccessibleName(quarnel::ui::CIPAddressCtrl* address, int nField);

} // namespace quarnel::test

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS quarnel::test::GTestModalHook

// Failure messages show wxStrings as their text.
inline void PrintTo(const wxString& s, std::ostream* os) {
    *os << '"' << s.utf8_string() << '"';
}
