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
#include <iostream>
#include <sys/stat.h>

namespace quarnel::cli {
namespace {

// The standard library's own input and error streams, with buffers of their own (stdio is
// not used); output is console.cpp's stream over the platform's write, as on POSIX.
void Unsync() {
    static const bool unsynced = (std::ios::sync_with_stdio(false), true);
    (void)unsynced;
}

} // namespace

std::istream& StandardInput() {
    Unsync();
    std::cin.tie(&StandardOutput());
    return std::cin;
}

std::ostream& StandardError() {
    Unsync();
    std::cerr.tie(&StandardOutput());
    return std::cerr;
}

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
    if (_close(1) != 0 && errno != EBADF) {
        *error = errno;
        return false;
    }
    return true;
}

} // namespace quarnel::cli
