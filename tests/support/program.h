// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The one way a test runs a program: quarnel-cli of this build, or a tool of the system
// found on PATH, as a child process whose standard streams are each connected to the
// test through a pipe, to a file, or to the null device. Through pipes the test writes
// standard input when it likes and closes it, and reads standard output (with standard
// error) line by line with a deadline, so that a program that answers each line as it
// arrives can be checked line by line. The child inherits the test's environment and
// current directory. (program_posix.cpp and program_win32.cpp start and wait for it.)
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::test {

// Where one standard stream of the child is connected.
struct StreamEnd {
    enum class Kind {
        Pipe,   // to or from the test
        File,   // a file read from its start, or written from its start (created or truncated)
        Append, // a file written at its end (created when missing)
        Null,   // the null device
        Closed, // no stream: the child starts with the descriptor closed (no handle on Windows)
    };
    Kind kind = Kind::Pipe;
    std::filesystem::path file;
};

inline StreamEnd Piped() {
    return {};
}
inline StreamEnd File(std::filesystem::path path) {
    return {StreamEnd::Kind::File, std::move(path)};
}
inline StreamEnd AppendTo(std::filesystem::path path) {
    return {StreamEnd::Kind::Append, std::move(path)};
}
inline StreamEnd NullDevice() {
    return {StreamEnd::Kind::Null, {}};
}
inline StreamEnd Closed() {
    return {StreamEnd::Kind::Closed, {}};
}

// The child's standard streams: by default input and output are pipes, and standard
// error goes where standard output goes.
struct ProgramStreams {
    StreamEnd in;
    StreamEnd out;
    bool errToNull = false; // standard error to the null device instead
    // Standard error to the test through a pipe, also when standard output goes to a file
    // (ReadLine and ReadAll read it then).
    bool errToTest = false;
    bool errClosed = false; // the child starts with standard error closed
};

class Program {
public:
    // Starts program (a path, or a bare name looked for on PATH) with args. When a file of
    // the streams cannot be opened, nothing is started.
    Program(const std::filesystem::path& program, const std::vector<std::string>& args,
            const ProgramStreams& streams = {});
    ~Program(); // closes standard input and waits for the end
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_started; }

    // Writes to standard input (a pipe); false when it cannot.
    bool Send(const std::string& text);
    void CloseInput();
    // Sends a signal to the running program (POSIX); on Windows ends it as TerminateProcess
    // does. False when it cannot (the program has ended).
    bool Signal(int signal);

    // The next line of output (a pipe), line end included; what came before the end of the
    // output followed by "<end>", or by "<no answer within 10 s>".
    std::string ReadLine();
    // Everything the program still writes, until it ends.
    std::string ReadAll();

    // The exit status, once the program has ended (-1 when it did not start or was
    // killed; TermSignal() tells by what). A program writing to a pipe that nobody reads may never end: read first.
    int Wait();
    // The most memory the ended program held (its peak resident set, or working set), in
    // KiB; 0 where the platform does not tell (Wine does not).
    long PeakMemoryKiB() const { return m_peakKiB; }
    // The signal that ended the program, once it has ended; 0 when none did.
    int TermSignal() const { return m_signal; }

private:
    // 1 with a byte of output, 0 at its end, -1 when none came within 10 s.
    int ReadByte(char* c);

    struct Child; // the platform's handles of the process and the pipes
    std::unique_ptr<Child> m_child;
    bool m_started = false;
    int m_status = -1;
    int m_signal = 0;
    long m_peakKiB = 0;
};

// Whether this build runs under AddressSanitizer, whose memory is no measure of the
// program's own: it grows for each thread with what the thread does, and it keeps freed
// memory in quarantine (up to 256 MiB) before reusing it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// A program run to its end with input on its standard input (a pipe).
struct ProgramRun {
    int status;
    std::string out; // standard output and standard error together, when they are pipes
    long peakMemoryKiB;
};
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::string& input = "", const ProgramStreams& streams = {});

// The quarnel-cli of this build: beside the test program on Windows, the configured
// path elsewhere.
std::filesystem::path CliProgramPath();
inline ProgramRun RunCliProgram(const std::vector<std::string>& args, const std::string& input = "",
                                const ProgramStreams& streams = {}) {
    return RunProgram(CliProgramPath(), args, input, streams);
}

} // namespace quarnel::test
