// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Windows side of the code page layer, on the system's own conversions with code page 936.

#include "code_page.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quarnel {
namespace {

constexpr UINT kCp936 = 936;

std::wstring Widen(UINT codePage, DWORD flags, std::string_view text, bool* ok) {
    *ok = true;
    if (text.empty()) {
        return {};
    }
    int n = ::MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        *ok = false;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(UINT codePage, std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    int n =
        ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

// Length of the code page 936 character at the start of s: 2 for a valid lead and
// trail byte pair, 1 otherwise.
std::size_t CharLength(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead >= 0x81 && lead <= 0xFE && s.size() >= 2) {
        const auto trail = static_cast<unsigned char>(s[1]);
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
            return 2;
        }
    }
    return 1;
}

} // namespace

std::string Cp936ToUtf8(std::string_view cp936) {
    bool ok = false;
    std::wstring wide = Widen(kCp936, MB_ERR_INVALID_CHARS, cp936, &ok);
    if (ok) {
        return Narrow(CP_UTF8, wide);
    }
    // Some bytes are not code page 936: go character by character, so that each invalid
    // sequence gives exactly one U+FFFD as the iconv side does.
    std::string out;
    for (std::size_t j = 0; j < cp936.size();) {
        const std::size_t len = CharLength(cp936.substr(j));
        bool one = false;
        std::wstring w = Widen(kCp936, MB_ERR_INVALID_CHARS, cp936.substr(j, len), &one);
        out += one ? Narrow(CP_UTF8, w) : std::string("\xEF\xBF\xBD");
        j += len;
    }
    return out;
}

bool Utf8ToCp936(std::string_view utf8, std::string* cp936, bool replace, std::size_t* replaced) {
    cp936->clear();
    bool ok = false;
    std::wstring wide = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, &ok);
    if (!ok) {
        if (!replace) {
            return false;
        }
        wide = Widen(CP_UTF8, 0, utf8, &ok);
    }
    // Convert one UTF-16 character (or surrogate pair) at a time, so that each one that
    // code page 936 lacks is found and counted.
    for (std::size_t i = 0; i < wide.size();) {
        std::size_t len = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) ? 2 : 1;
        BOOL usedDefault = FALSE;
        char buffer[8];
        int n = ::WideCharToMultiByte(kCp936, WC_NO_BEST_FIT_CHARS, wide.data() + i, static_cast<int>(len), buffer,
                                      sizeof buffer, nullptr, &usedDefault);
        if (n <= 0 || usedDefault || wide[i] == 0xFFFD) {
            if (!replace) {
                return false;
            }
            cp936->push_back('?');
            if (replaced) {
                ++*replaced;
            }
        } else {
            cp936->append(buffer, static_cast<std::size_t>(n));
        }
        i += len;
    }
    return true;
}

bool LocaleIsGbk() {
    const UINT page = ::GetConsoleOutputCP();
    return page == 936 || page == 20936 || page == 54936;
}

} // namespace quarnel
