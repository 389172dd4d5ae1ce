// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX side of the standard streams: already binary; isatty and fstat.
#include "console.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::cli {

void SetStandardStreamsBinary() {}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool StandardOutputIsRegularFile() {
    struct stat st {};
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace quarnel::cli
