// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What quarnel-cli's main() asks of the platform about its standard streams; one file of
// the pair (console_posix.cpp, console_win32.cpp) is built, and console.cpp holds the
// buffer of standard output over them.
#pragma once

#include <cstddef>
#include <streambuf>
#include <vector>

namespace quarnel::cli {

// Opens the null device on each of the standard descriptors 0 to 2 that is closed, before
// anything else is opened: a file opened later would take the lowest free number, and a
// database opened as descriptor 0 would be read as standard input.
void OpenClosedStandardStreams();
// The standard streams in binary: the bytes the commands write are the bytes that arrive
// (no text-mode translation of line ends on Windows).
void SetStandardStreamsBinary();
bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();
bool StandardOutputIsRegularFile();
// Writes all the bytes to standard output; false with *error, the system's error number.
bool WriteStandardOutput(const char* data, std::size_t size, int* error);
// Closes standard output: false with *error when the close reports that a write failed.
bool CloseStandardOutput(int* error);

// The buffer of standard output: what the commands write goes out in writes of up to its
// size, and the error number of the first write that fails is kept for the message
// ("cannot write the output: REASON"). Nothing is written after a failure.
class StandardOutputBuffer : public std::streambuf {
public:
    static constexpr std::size_t kSize = std::size_t{64} * 1024;
    StandardOutputBuffer();
    int Error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool Drain();
    std::vector<char> m_buffer;
    int m_error = 0;
};

} // namespace quarnel::cli
