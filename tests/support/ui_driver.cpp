// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The dialog driver: see ui_driver.h.
#include "ui_driver.h"

#include "program.h"

#include <code_page.h>
#include <ip_address_ctrl.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dataview.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <chrono>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif
#if defined(_WIN32)
#include <wx/msw/wrapwin.h>

#include <oleacc.h>
#endif

namespace quarnel::test {

// Made on the first call rather than at program start, and shared by the input helpers below, so
// their events go through one simulator in order.
wxUIActionSimulator& Sim() {
    // Kept to the end of the process: its display connection outlives wxWidgets' own.
    static auto* sim = new wxUIActionSimulator;
    return *sim;
}

// The condition is tested after pending events are handled and before the clock is read, so it
// runs at least once even with a timeout of 0, and an effect that arrives in the last pass still
// counts. It is called repeatedly and should be cheap.
bool PollUntil(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // With true, a call made while another yield is running returns quietly instead of raising
        // an assertion.
        wxTheApp->Yield(true);
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxMilliSleep(5);
    }
}

// Unlike PollUntil this never ends early: the whole time is spent handling events, and with 0 no
// event is handled.
void Settle(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

// Each of the two waits has PollUntil's default of five seconds, so a window that never gets the
// focus can take about ten seconds to fail.
bool ShowAndFocus(wxWindow* window) {
    window->Show();
    window->Raise();
    if (!PollUntil([&] { return window->IsShownOnScreen(); }))
        return false;
    // Without a window manager the X focus follows the pointer: put it on the window.
    const wxRect r = window->GetScreenRect();
    Sim().MouseMove(r.x + r.width / 2, r.y + 4);
    // Toolkits report focus differently, so one of three signs is enough: the window is active, it
    // has the focus itself, or a control inside it has. FindFocus gives null when no window of the
    // application has the focus, hence the test before its parent is looked up.
    return PollUntil([&] {
        return wxGetActiveWindow() == window || window->HasFocus() ||
               (wxWindow::FindFocus() && wxGetTopLevelParent(wxWindow::FindFocus()) == window);
    });
}

void PressKey(int keycode, int modifiers) {
    Sim().Char(keycode, modifiers);
    Settle(20);
}

// The mapped characters cannot be typed as themselves. In an empty field "12<3" types 1 and 2,
// deletes the 2 and types 3, which leaves "13".
void TypeKeys(const std::string& keys) {
    wxUIActionSimulator& sim = Sim();
    for (char ch : keys) {
        switch (ch) {
        case '<': sim.Char(WXK_BACK); break;
        case '\r': sim.Char(WXK_RETURN); break;
        case '\x1b': sim.Char(WXK_ESCAPE); break;
        case '\t': sim.Char(WXK_TAB); break;
        case '{': sim.Char(WXK_LEFT); break;
        case '}': sim.Char(WXK_RIGHT); break;
        // Where char is signed, a byte above 127 would become a negative key code without the
        // cast. Each byte is a key of its own, so a multi-byte UTF-8 character does not arrive as
        // one.
        default: sim.Char(static_cast<unsigned char>(ch)); break;
        }
        // Each key's handling may move the focus, which the next key must find done.
        Settle(15);
    }
}

void ClickOn(wxWindow* window) {
    const wxRect r = window->GetScreenRect();
    Sim().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    // The pointer's arrival is handled before the button goes down, so the click finds the window
    // already entered.
    Settle(20);
    Sim().MouseClick();
    Settle(30);
}

// The delegated constructor has finished by the time the database is written, so if that throws,
// the destructor still runs and puts the old current directory back.
DbFolder::DbFolder(const std::vector<Range>& ranges) : DbFolder() {
    m_dir.Write("qqwry.dat", InlineDb(ranges));
}

// The old directory is remembered before the change below. The current directory belongs to the
// whole process, so overlapping objects must end in reverse order of their making.
DbFolder::DbFolder() : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(m_dir.path());
}

DbFolder::~DbFolder() {
    std::filesystem::current_path(m_previous);
}

// A text that cannot be converted marks the test as failed but does not stop it; the caller still
// gets whatever the conversion left in out.
std::string Gbk(const char* utf8) {
    std::string out;
    if (!quarnel::Utf8ToCp936(utf8, &out))
        ADD_FAILURE() << "fixture text is not representable in code page 936: " << utf8;
    return out;
}

bool SaveScreenshot(wxWindow* window, const std::filesystem::path& file) {
    std::error_code ec;
    // An error here is not reported on its own; it shows when the file cannot be saved.
    std::filesystem::create_directories(file.parent_path(), ec);
    Settle(300); // let the last rows paint
    const wxRect r = window->GetScreenRect();
#if defined(__WXMSW__)
    // What the screen shows there, as a BMP beside the PNG's name (wxMSW is built without
    // PNG); the Windows leg converts it.
    wxBitmap shot(r.width, r.height, 24);
    {
        wxScreenDC screen;
        // The block ends before SaveFile because a bitmap must not be saved while a memory DC
        // still has it selected.
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    std::filesystem::path bmp = file;
    bmp.replace_extension(".bmp");
    return shot.SaveFile(wxString(bmp.wstring()), wxBITMAP_TYPE_BMP) && std::filesystem::exists(bmp);
#else
    // ImageMagick's import reads the X screen.
    const std::string crop = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
                             "+" + std::to_string(r.y);
    const ProgramRun run =
        RunProgram("import", {"-window", "root", "-crop", crop, file.string()}, "", {NullDevice(), NullDevice(), true});
    // Both checks are needed: a file left by an earlier run would exist even if the command
    // failed.
    return run.status == 0 && std::filesystem::exists(file);
#endif
}

#if defined(__WXGTK__)
namespace {

wxString AtkName(void* widget) {
    using GetAccessibleFn = void* (*)(void*);
    using GetNameFn = const char* (*)(void*);
    // The functions are looked up by name among the libraries already loaded, once per process, so
    // this code needs neither the GTK nor the ATK headers. If a lookup fails, the name is empty.
    static const auto getAccessible =
        reinterpret_cast<GetAccessibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto getName = reinterpret_cast<GetNameFn>(dlsym(RTLD_DEFAULT, "atk_object_get_name"));
    if (!getAccessible || !getName || !widget)
        return wxString();
    void* accessible = getAccessible(widget);
    const char* name = accessible ? getName(accessible) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

} // namespace

wxString AccessibleName(wxWindow* window) {
    if (!window)
        return wxString();
    void* widget = window->GetHandle();
    // The name of a data view is read from the tree view inside it, not from the control's outer
    // widget.
    if (auto* list = dynamic_cast<wxDataViewCtrl*>(window))
        widget = list->GtkGetTreeView();
    return AtkName(widget);
}

wxString AccessibleName(quarnel::ui::CIPAddressCtrl* address, int nField) {
    return AccessibleName(address->GetField(nField));
}
#else
namespace {

wxString AccessibleName(WXHWND window) {
    IAccessible* object = nullptr;
    if (!window || FAILED(::AccessibleObjectFromWindow(static_cast<HWND>(window), static_cast<DWORD>(OBJID_CLIENT),
                                                       __uuidof(IAccessible), reinterpret_cast<void**>(&object))))
        return wxString();
    // CHILDID_SELF asks for the name of the object itself rather than of one of its children.
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT hr = object->get_accName(self, &name);
    object->Release();
    // get_accName answers S_FALSE when there is no name, which a mere success test would let
    // through. The text is copied before the BSTR is freed.
    wxString text = hr == S_OK && name ? wxString(name, ::SysStringLen(name)) : wxString();
    ::SysFreeString(name);
    return text;
}

} // namespace

wxString AccessibleName(wxWindow* window) {
    return window ? AccessibleName(window->GetHWND()) : wxString();
}

wxString AccessibleName(quarnel::ui::CIPAddressCtrl* address, int nField) {
    return AccessibleName(address->GetFieldHandles()[static_cast<std::size_t>(nField)]);
}
#endif

wxString PathText(const std::filesystem::path& p) {
#if defined(_WIN32)
    // The wide form keeps characters that the narrow one could lose in the ANSI code page.
    return wxString(p.wstring());
#else
    return wxString::FromUTF8(p.string());
#endif
}

std::filesystem::path ProgramFolder() {
#if defined(_WIN32)
    wchar_t name[32768];
    // The count excludes the terminator, so exactly n characters form the path.
    const DWORD n = ::GetModuleFileNameW(nullptr, name, static_cast<DWORD>(std::size(name)));
    return std::filesystem::path(std::wstring(name, n)).parent_path();
#else
    return std::filesystem::canonical("/proc/self/exe").parent_path();
#endif
}

} // namespace quarnel::test
