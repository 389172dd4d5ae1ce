// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX side of the standard streams: already binary; isatty and fstat. The streams
// are the standard library's file buffers over stdin, stdout and stderr, as its own
// streams stand after std::ios::sync_with_stdio(false), made only when a command uses
// them: no file of quarnel-cli includes <iostream>, whose set-up of the eight standard
// streams and of the locale before main() would be most of a one-shot lookup's time.
#include "console.h"

#include <cerrno>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::cli {

std::ostream& StandardOutput() {
    static __gnu_cxx::stdio_filebuf<char> buffer(stdout, std::ios::out, BUFSIZ);
    static std::ostream out(&buffer);
    return out;
}

std::istream& StandardInput() {
    std::ostream& out = StandardOutput();
    static __gnu_cxx::stdio_filebuf<char> buffer(stdin, std::ios::in, BUFSIZ);
    static std::istream in(&buffer);
    static const bool tied = (in.tie(&out), true);
    (void)tied;
    return in;
}

std::ostream& StandardError() {
    std::ostream& out = StandardOutput();
    static __gnu_cxx::stdio_filebuf<char> buffer(stderr, std::ios::out, BUFSIZ);
    static std::ostream err(&buffer);
    static const bool set = (err.setf(std::ios::unitbuf), err.tie(&out), true);
    (void)set;
    return err;
}

bool WriteStandardOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void SetStandardStreamsBinary() {}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool StandardOutputIsRegularFile() {
    struct stat st {};
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace quarnel::cli
