// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-launcher: what the menu entry runs. The dialog opens qqwry.dat from its
// current directory and takes no command line, so this starts it in the first of the
// user's and the system's folders that holds a qqwry.dat (database_search.h), or where
// it was started when neither does.
#include "database_search.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifndef QUARNEL_DIALOG_PATH
#define QUARNEL_DIALOG_PATH "/usr/local/bin/quarnel"
#endif

int main(int, char** argv) {
    const std::string folder = quarnel::DialogFolder(quarnel::ProcessDatabasePlaces());
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "quarnel-launcher: cannot change to '%s': %s\n", folder.c_str(), std::strerror(errno));
    }
    argv[0] = const_cast<char*>(QUARNEL_DIALOG_PATH);
    execv(QUARNEL_DIALOG_PATH, argv);
    std::fprintf(stderr, "quarnel-launcher: cannot start '%s': %s\n", QUARNEL_DIALOG_PATH, std::strerror(errno));
    return 127;
}
