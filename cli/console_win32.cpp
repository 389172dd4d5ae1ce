// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the standard streams: _setmode to binary; _isatty and fstat.
#include "console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace quarnel::cli {

void SetStandardStreamsBinary() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool StandardOutputIsRegularFile() {
    struct stat st {};
    return fstat(_fileno(stdout), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace quarnel::cli
