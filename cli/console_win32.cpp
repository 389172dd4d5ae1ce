// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the standard streams: _setmode to binary; _get_osfhandle, _open,
// _dup2, _isatty, fstat, _write and _close.
#include "console.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace quarnel::cli {

// Implements the standard stream calls of console.h on the C runtime's descriptors 0, 1 and 2.
// Closed ones are filled with NUL from 0 upward, and _dup2 moves the new descriptor when _open
// returned another number. WriteStandardOutput and CloseStandardOutput use descriptor 1 directly,
// past stdio's buffers, and hand errno back through *error.
void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) == -1) {
            const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (null >= 0 && null != fd) {
                _dup2(null, fd);
                _close(null);
            }
        }
    }
}

void SetStandardStreamsBinary() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool StandardOutputIsRegularFile() {
    struct stat st {};
    return fstat(_fileno(stdout), &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteStandardOutput(const char* data, std::size_t size, int* error) {
    while (size > 0) {
        // _write returns its count as an int, so each call gets at most 1 GiB: 2.5 GiB takes at
        // least three calls.
        const unsigned chunk = size < (1u << 30) ? static_cast<unsigned>(size) : 1u << 30;
        const int n = _write(1, data, chunk);
        if (n < 0) {
            *error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CloseStandardOutput(int* error) {
    // A descriptor that is not open has no failed write to report, so EBADF counts as success.
    if (_close(1) != 0 && errno != EBADF) {
        *error = errno;
        return false;
    }
    return true;
}

} // namespace quarnel::cli
