// The dialog driver of the GUI tests: a wxWidgets application for the test run, waiting
// for effects by polling the event loop, simulated input, a folder holding a fixture
// database as the current directory, and screenshots.
#pragma once

#include "db_assembler.h"

#include <wx/string.h>
#include <wx/window.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace quarnel::test {

// Runs the event loop until cond holds or timeoutMs passes; true when it held.
bool PollUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
// Lets pending events run for a moment (after an action whose effect is an absence).
void Settle(int ms = 100);

// Shows a top-level window, waits until it is on screen and has the keyboard focus.
bool ShowAndFocus(wxWindow* window);

// Simulated keyboard input to the window that has the focus. In keys, '<' stands for
// Backspace, '\r' for Enter, '\x1b' for Esc, '\t' for Tab; everything else is typed.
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

// Saves what the screen shows of the window as a PNG; false when it could not.
bool SaveScreenshot(wxWindow* window, const std::filesystem::path& file);

// The name that assistive technology reads for a control (its ATK name), "" if none.
wxString AccessibleName(wxWindow* window);

} // namespace quarnel::test

// Failure messages show wxStrings as their text.
inline void PrintTo(const wxString& s, std::ostream* os) { *os << '"' << s.utf8_string() << '"'; }
