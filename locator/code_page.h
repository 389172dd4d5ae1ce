// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Conversion between code page 936 (GBK) and UTF-8, for the edges only: location texts
// stay code page 936 bytes everywhere inside. On POSIX iconv, or for code page 936 to
// UTF-8 a table that the build takes from it; MultiByteToWideChar and WideCharToMultiByte
// on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel {

// Code page 936 bytes to UTF-8; a sequence that is not valid code page 936 becomes U+FFFD.
std::string Cp936ToUtf8(std::string_view cp936);

// UTF-8 to code page 936. A character that code page 936 lacks (or invalid UTF-8) is an
// error, or with replace set becomes '?' and is counted in *replaced. False on error.
bool Utf8ToCp936(std::string_view utf8, std::string* cp936, bool replace = false, std::size_t* replaced = nullptr);

// True when the process's locale says its character set is GBK or of its family: GB2312,
// which GBK contains, or GB18030, which contains it (on Windows, the console's code page
// 936, 20936 or 54936). Code page 936 bytes show right there; every other locale, the C
// and POSIX locales' ASCII included (what cron, systemd and a remote shell give a
// program), is written UTF-8.
bool LocaleIsGbk();

} // namespace quarnel
