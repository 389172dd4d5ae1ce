// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The program runner on Windows: CreateProcess with inheritable pipes and files as the
// child's standard handles, the peak working set from the process before its handle is
// closed.
#include "program.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <psapi.h> // after windows.h, whose types it uses

namespace quarnel::test {

struct Program::Child {
    HANDLE process = nullptr;
    HANDLE toChild = nullptr;   // the test's end of a standard input pipe
    HANDLE fromChild = nullptr; // the test's end of a standard output pipe
};

namespace {

// One argument quoted as the C runtime splits a command line.
std::string QuoteArgument(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) {
        return a;
    }
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char ch : a) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        q.append(ch == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += ch;
    }
    q.append(2 * backslashes, '\\');
    return q + "\"";
}

// The inheritable handle the child reads (input) or writes as a stream that is no pipe;
// null when it cannot be opened.
HANDLE OpenEnd(const StreamEnd& end, bool output) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const std::wstring path = end.kind == StreamEnd::Kind::Null ? L"NUL" : end.file.wstring();
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!output) {
        h = CreateFileW(path.c_str(), GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    } else if (end.kind == StreamEnd::Kind::Append) {
        h = CreateFileW(path.c_str(), FILE_APPEND_DATA, share, &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        h = CreateFileW(path.c_str(), GENERIC_WRITE, share, &inherit,
                        end.kind == StreamEnd::Kind::Null ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    }
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// The child's end (inheritable) and the test's end (not) of a stream: a pipe, or a file
// and no end for the test. False when either cannot be made.
bool MakeEnds(const StreamEnd& end, bool output, HANDLE* childEnd, HANDLE* testEnd) {
    if (end.kind == StreamEnd::Kind::Closed) {
        return true; // no handle: the child starts without the stream
    }
    if (end.kind != StreamEnd::Kind::Pipe) {
        *childEnd = OpenEnd(end, output);
        return *childEnd != nullptr;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) {
        return false;
    }
    *childEnd = output ? write : read;
    *testEnd = output ? read : write;
    SetHandleInformation(*testEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void CloseIfOpen(HANDLE* h) {
    if (*h) {
        CloseHandle(*h);
        *h = nullptr;
    }
}

} // namespace

Program::Program(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ProgramStreams& streams)
    : m_child(std::make_unique<Child>()) {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    const bool errToTest = streams.errToTest && streams.out.kind != StreamEnd::Kind::Pipe;
    const bool ready = MakeEnds(streams.in, false, &in, &m_child->toChild) &&
                       MakeEnds(streams.out, true, &out, &m_child->fromChild) &&
                       (!streams.errToNull || (err = OpenEnd(NullDevice(), true)) != nullptr) &&
                       (!errToTest || MakeEnds(Piped(), true, &err, &m_child->fromChild));
    if (ready) {
        std::string commandLine = QuoteArgument(program.string());
        for (const auto& a : args) {
            commandLine += " " + QuoteArgument(a);
        }
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = streams.errClosed ? nullptr : err ? err : out;
        PROCESS_INFORMATION process{};
        // A bare name is looked for on PATH, as the command line's first word.
        const std::string application = program.string();
        if (CreateProcessA(program.has_parent_path() ? application.c_str() : nullptr, commandLine.data(), nullptr,
                           nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            m_child->process = process.hProcess;
            m_started = true;
        }
    }
    for (auto* end : {&in, &out, &err}) {
        CloseIfOpen(end); // the child's ends, which it holds now
    }
}

Program::~Program() {
    CloseInput();
    Wait();
}

bool Program::Send(const std::string& text) {
    DWORD n = 0;
    return m_child->toChild &&
           ::WriteFile(m_child->toChild, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
}

void Program::CloseInput() {
    CloseIfOpen(&m_child->toChild);
}

bool Program::Signal(int /*signal*/) {
    return m_child->process && TerminateProcess(m_child->process, 1) != 0;
}

int Program::Wait() {
    if (m_child->process) {
        DWORD code = static_cast<DWORD>(-1);
        WaitForSingleObject(m_child->process, INFINITE);
        GetExitCodeProcess(m_child->process, &code);
        PROCESS_MEMORY_COUNTERS memory{};
        if (GetProcessMemoryInfo(m_child->process, &memory, sizeof memory)) {
            m_peakKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
        }
        CloseIfOpen(&m_child->process);
        m_status = static_cast<int>(code);
    }
    CloseIfOpen(&m_child->fromChild);
    return m_status;
}

int Program::ReadByte(char* c) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    for (;;) {
        DWORD available = 0;
        if (!m_child->fromChild || !PeekNamedPipe(m_child->fromChild, nullptr, 0, nullptr, &available, nullptr)) {
            return 0;
        }
        if (available > 0) {
            break;
        }
        if (GetTickCount64() > deadline) {
            return -1;
        }
        Sleep(5);
    }
    DWORD n = 0;
    return ::ReadFile(m_child->fromChild, c, 1, &n, nullptr) && n == 1 ? 1 : 0;
}

std::filesystem::path CliProgramPath() {
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::string(self, length)).parent_path() / "quarnel-cli.exe";
}

} // namespace quarnel::test
