// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Accessible names on MSW. Assistive technology asks a window for its accessible object
// with WM_GETOBJECT (OBJID_CLIENT); a window that does not answer gets the system's
// standard object for its class, which names a control by its text, so both query
// buttons would be "查询". A named window is subclassed here to answer with an object of
// ours that is the standard object in all but its name and description: role, state,
// value, children, place and default action stay the system's. That is what Dynamic
// Annotation (IAccPropServices::SetHwndPropStr) does inside oleacc, but Wine's oleacc
// does not implement it, and wxAccessible serves only wx windows, which the address
// control's fields are not: this one way serves every window, on Windows and Wine alike.
#include "accessibility.h"

#include <wx/msw/wrapwin.h>

#include <oleacc.h> // after wrapwin.h, which brings windows.h as wx wants it

#include <atomic>
#include <string>
#include <utility>

namespace quarnel::ui {

namespace {

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

HRESULT CopyText(const std::wstring& text, BSTR* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The standard accessible object of a window with our name and description. It keeps
// its own copies of both, so that a client may hold it after the window has ended; the
// standard object then answers for a window that is gone, as it would without us.
class CNamedAccessible final : public IAccessible, public IOleWindow {
public:
    CNamedAccessible(HWND hwnd, IAccessible* standard, std::wstring name, std::wstring description)
        : m_hwnd(hwnd), m_standard(standard), m_name(std::move(name)), m_description(std::move(description)) {}
    CNamedAccessible(const CNamedAccessible&) = delete;
    CNamedAccessible& operator=(const CNamedAccessible&) = delete;

    // IUnknown. One identity: IDispatch and IAccessible are this object, as is IUnknown.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
        } else if (iid == __uuidof(IOleWindow)) {
            *object = static_cast<IOleWindow*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG refs = --m_refs;
        if (refs == 0) {
            delete this;
        }
        return refs;
    }

    // IDispatch: screen readers call through the interface itself; a late-bound call
    // would reach the standard object's names, so none is offered.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible: the name and description of the window itself are ours while it lives.
    STDMETHODIMP get_accName(VARIANT child, BSTR* name) override {
        if (IsSelf(child) && ::IsWindow(m_hwnd)) {
            return CopyText(m_name, name);
        }
        return m_standard->get_accName(child, name);
    }
    STDMETHODIMP get_accDescription(VARIANT child, BSTR* description) override {
        if (IsSelf(child) && !m_description.empty() && ::IsWindow(m_hwnd)) {
            return CopyText(m_description, description);
        }
        return m_standard->get_accDescription(child, description);
    }
    STDMETHODIMP get_accParent(IDispatch** parent) override { return m_standard->get_accParent(parent); }
    STDMETHODIMP get_accChildCount(LONG* count) override { return m_standard->get_accChildCount(count); }
    STDMETHODIMP get_accChild(VARIANT child, IDispatch** object) override {
        return m_standard->get_accChild(child, object);
    }
    STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override { return m_standard->get_accValue(child, value); }
    STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override { return m_standard->get_accRole(child, role); }
    STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override { return m_standard->get_accState(child, state); }
    STDMETHODIMP get_accHelp(VARIANT child, BSTR* help) override { return m_standard->get_accHelp(child, help); }
    STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return m_standard->get_accHelpTopic(file, child, topic);
    }
    STDMETHODIMP get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return m_standard->get_accKeyboardShortcut(child, shortcut);
    }
    STDMETHODIMP get_accFocus(VARIANT* child) override { return m_standard->get_accFocus(child); }
    STDMETHODIMP get_accSelection(VARIANT* children) override { return m_standard->get_accSelection(children); }
    STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* action) override {
        return m_standard->get_accDefaultAction(child, action);
    }
    STDMETHODIMP accSelect(LONG flags, VARIANT child) override { return m_standard->accSelect(flags, child); }
    STDMETHODIMP accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        return m_standard->accLocation(left, top, width, height, child);
    }
    STDMETHODIMP accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return m_standard->accNavigate(direction, start, end);
    }
    STDMETHODIMP accHitTest(LONG x, LONG y, VARIANT* child) override { return m_standard->accHitTest(x, y, child); }
    STDMETHODIMP accDoDefaultAction(VARIANT child) override { return m_standard->accDoDefaultAction(child); }
    STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // IOleWindow: the window (WindowFromAccessibleObject asks it).
    STDMETHODIMP GetWindow(HWND* hwnd) override {
        if (!hwnd) {
            return E_POINTER;
        }
        *hwnd = m_hwnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    ~CNamedAccessible() { m_standard->Release(); }

    std::atomic<ULONG> m_refs{1};
    HWND m_hwnd;
    IAccessible* m_standard;
    std::wstring m_name;
    std::wstring m_description;
};

// What a named window keeps, in a window property: the window procedure it had before
// ours, and its texts.
struct NamedWindow {
    WNDPROC previous;
    std::wstring name;
    std::wstring description;
};

const wchar_t kNamedWindowProperty[] = L"quarnel.accessible-name";

NamedWindow* FindNamedWindow(HWND hwnd) {
    return static_cast<NamedWindow*>(::GetPropW(hwnd, kNamedWindowProperty));
}

LRESULT CALLBACK NamedWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool IsOutermost(HWND hwnd) {
    return ::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&NamedWindowProc);
}

void Unhook(HWND hwnd, NamedWindow* named) {
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(named->previous));
    ::RemovePropW(hwnd, kNamedWindowProperty);
    delete named;
}

LRESULT CALLBACK NamedWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    NamedWindow* named = FindNamedWindow(hwnd);
    if (!named) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // The object id is a 32-bit value, however the caller widened it.
    if (message == WM_GETOBJECT && static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(::CreateStdAccessibleObject(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&standard)))) {
            auto* object = new CNamedAccessible(hwnd, standard, named->name, named->description);
            const LRESULT result =
                ::LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
            object->Release();
            return result;
        }
    }
    const WNDPROC previous = named->previous;
    if (message == WM_NCDESTROY) {
        Unhook(hwnd, named);
    }
    return ::CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

} // namespace

void SetAccessibleName(WXHWND window, const wxString& name, const wxString& description) {
    const auto hwnd = static_cast<HWND>(window);
    if (!hwnd) {
        return;
    }
    if (NamedWindow* named = FindNamedWindow(hwnd)) {
        named->name = name.ToStdWstring();
        named->description = description.ToStdWstring();
        return;
    }
    auto* named = new NamedWindow{reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC)),
                                  name.ToStdWstring(), description.ToStdWstring()};
    if (!::SetPropW(hwnd, kNamedWindowProperty, named)) {
        delete named;
        return;
    }
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NamedWindowProc));
}

void RemoveAccessibleName(WXHWND window) {
    const auto hwnd = static_cast<HWND>(window);
    NamedWindow* named = hwnd ? FindNamedWindow(hwnd) : nullptr;
    // Under a later subclass ours cannot come out of the chain; it then goes with the window.
    if (named && IsOutermost(hwnd)) {
        Unhook(hwnd, named);
    }
}

void SetAccessibleName(wxWindow* window, const wxString& name, const wxString& description) {
    if (window) {
        SetAccessibleName(window->GetHWND(), name, description);
    }
}

} // namespace quarnel::ui
