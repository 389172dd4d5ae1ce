// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What quarnel-cli's main() asks of the platform about its standard streams; one file of
// the pair (console_posix.cpp, console_win32.cpp) is built.
#pragma once

#include <iosfwd>
#include <string_view>

namespace quarnel::cli {

// The process's standard streams, each made on its first call: input tied to output, and
// errors unbuffered and tied to output, as the standard library's own streams are.
std::istream& StandardInput();
std::ostream& StandardOutput();
std::ostream& StandardError();
// Writes bytes to standard output at once, without its stream (which stays as it was);
// false when the write failed.
bool WriteStandardOutput(std::string_view bytes);

// The standard streams in binary: the bytes the commands write are the bytes that arrive
// (no text-mode translation of line ends on Windows).
void SetStandardStreamsBinary();
bool StandardErrorIsTerminal();
bool StandardOutputIsRegularFile();

} // namespace quarnel::cli
