// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows build links libmaxminddb in (mmdb/CMakeLists.txt): its functions as they are.
#include "maxminddb_library.h"

namespace quarnel::mmdb {

const char* const kMaxMindDbLibrary = "libmaxminddb";

const MaxMindDbFunctions* MaxMindDb(std::string*) {
    static const MaxMindDbFunctions functions{MMDB_open, MMDB_close, MMDB_read_node, MMDB_aget_value};
    return &functions;
}

} // namespace quarnel::mmdb
