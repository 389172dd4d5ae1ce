// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The functions of libmaxminddb that the import calls. quarnel-cli reaches them through
// this table so that only the commands that read MMDB files load the library: linked to
// it, every process, a one-shot lookup too, would load and relocate it before main().
// maxminddb_library_posix.cpp loads the shared library on first use; the Windows build
// links the library in and hands out its functions (maxminddb_library_win32.cpp).
#pragma once

#include <maxminddb.h>

#include <string>

namespace quarnel::mmdb {

struct MaxMindDbFunctions {
    decltype(&MMDB_open) open;
    decltype(&MMDB_close) close;
    decltype(&MMDB_read_node) readNode;
    decltype(&MMDB_aget_value) agetValue;
};

// The library's name as the system's loader is asked for it, for messages.
extern const char* const kMaxMindDbLibrary;

// The functions, the library loaded on the first call (once per process, also when it
// fails); nullptr when it cannot be loaded, with the system's reason in *reason.
const MaxMindDbFunctions* MaxMindDb(std::string* reason);

} // namespace quarnel::mmdb
