// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the standard streams: _setmode to binary; _isatty and fstat.
#include "console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <sys/stat.h>

namespace quarnel::cli {
namespace {

// The standard library's own streams, with buffers of their own (stdio is not used).
void Unsync() {
    static const bool unsynced = (std::ios::sync_with_stdio(false), true);
    (void)unsynced;
}

} // namespace

std::istream& StandardInput() {
    Unsync();
    return std::cin;
}

std::ostream& StandardOutput() {
    Unsync();
    return std::cout;
}

std::ostream& StandardError() {
    Unsync();
    return std::cerr;
}

// Through the output stream, which it flushes: that stream is the only way to the console.
bool WriteStandardOutput(std::string_view bytes) {
    std::ostream& out = StandardOutput();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.flush().good();
}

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
