// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What quarnel-cli's main() asks of the platform about its standard streams; one file of
// the pair (console_posix.cpp, console_win32.cpp) is built.
#pragma once

namespace quarnel::cli {

// The standard streams in binary: the bytes the commands write are the bytes that arrive
// (no text-mode translation of line ends on Windows).
void SetStandardStreamsBinary();
bool StandardErrorIsTerminal();
bool StandardOutputIsRegularFile();

} // namespace quarnel::cli
