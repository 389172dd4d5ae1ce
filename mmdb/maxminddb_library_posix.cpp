// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// libmaxminddb loaded with dlopen when an MMDB file is first read.
#include "maxminddb_library.h"

#include <dlfcn.h>

namespace quarnel::mmdb {

// The library's soname: the ABI that maxminddb.h describes.
const char* const kMaxMindDbLibrary = "libmaxminddb.so.0";

namespace {

struct Loaded {
    MaxMindDbFunctions functions{};
    std::string reason; // empty when loaded
};

template <typename Function> bool Find(void* library, const char* name, Function* function, std::string* reason) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) {
        const char* error = dlerror();
        *reason = error ? error : std::string(name) + " not found";
        return false;
    }
    *function = reinterpret_cast<Function>(symbol);
    return true;
}

Loaded Load() {
    Loaded loaded;
    // Kept loaded to the end of the process: the import's handles point into it.
    void* library = dlopen(kMaxMindDbLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        loaded.reason = error ? error : "cannot be loaded";
        return loaded;
    }
    auto& f = loaded.functions;
    if (!Find(library, "MMDB_open", &f.open, &loaded.reason) ||
        !Find(library, "MMDB_close", &f.close, &loaded.reason) ||
        !Find(library, "MMDB_read_node", &f.readNode, &loaded.reason) ||
        !Find(library, "MMDB_aget_value", &f.agetValue, &loaded.reason)) {
        dlclose(library);
    }
    return loaded;
}

} // namespace

const MaxMindDbFunctions* MaxMindDb(std::string* reason) {
    static const Loaded loaded = Load();
    if (!loaded.reason.empty()) {
        *reason = loaded.reason;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace quarnel::mmdb
