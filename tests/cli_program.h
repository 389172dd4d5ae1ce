// The real quarnel-cli as a child process, for the command-line tests: standard input
// through a pipe that the test writes and closes when it likes, standard output and
// standard error together through another that it reads line by line with a deadline.
// The child inherits the test's environment and current directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quarnel::test {

// The quarnel-cli of this build: next to the test in bin/ on Windows, the configured
// path elsewhere.
inline std::filesystem::path CliProgramPath() {
#ifdef _WIN32
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::string(self, length)).parent_path() / "quarnel-cli.exe";
#else
    return QUARNEL_CLI_PATH;
#endif
}

#ifdef _WIN32
// One argument quoted as the C runtime splits a command line.
inline std::string QuoteArgument(const std::string& a) {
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
#endif

class CliProgram {
public:
    explicit CliProgram(const std::vector<std::string>& args, const std::filesystem::path& program = CliProgramPath()) {
#ifdef _WIN32
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        if (!CreatePipe(&childIn, &m_toChild, &inherit, 0) || !CreatePipe(&m_fromChild, &childOut, &inherit, 0)) {
            return;
        }
        SetHandleInformation(m_toChild, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_fromChild, HANDLE_FLAG_INHERIT, 0);
        std::string commandLine = QuoteArgument(program.string());
        for (const auto& a : args) {
            commandLine += " " + QuoteArgument(a);
        }
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childOut;
        PROCESS_INFORMATION process{};
        if (CreateProcessA(program.string().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process)) {
            CloseHandle(process.hThread);
            m_process = process.hProcess;
        }
        CloseHandle(childIn);
        CloseHandle(childOut);
#else
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            return;
        }
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& a : argv) {
            pointers.push_back(a.data());
        }
        pointers.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            dup2(fromChild[1], 2);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
        std::signal(SIGPIPE, SIG_IGN); // a child that ends early must not end the test
#endif
    }
    ~CliProgram() {
        CloseInput();
        Wait();
    }
    CliProgram(const CliProgram&) = delete;
    CliProgram& operator=(const CliProgram&) = delete;

    bool Started() const {
#ifdef _WIN32
        return m_process != nullptr;
#else
        return m_pid > 0;
#endif
    }

    bool Send(const std::string& text) {
#ifdef _WIN32
        DWORD n = 0;
        return m_toChild && ::WriteFile(m_toChild, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
               n == text.size();
#else
        return m_toChild >= 0 && write(m_toChild, text.data(), text.size()) == static_cast<ssize_t>(text.size());
#endif
    }

    void CloseInput() {
#ifdef _WIN32
        if (m_toChild) {
            CloseHandle(m_toChild);
            m_toChild = nullptr;
        }
#else
        if (m_toChild >= 0) {
            close(m_toChild);
            m_toChild = -1;
        }
#endif
    }

    // The next line of output, line end included; what came before the end of the
    // output followed by "<end>", or by "<no answer within 10 s>".
    std::string ReadLine() {
        std::string got;
        while (got.empty() || got.back() != '\n') {
            char c;
            const int r = ReadByte(&c);
            if (r < 0) {
                return got + "<no answer within 10 s>";
            }
            if (r == 0) {
                return got + "<end>";
            }
            got += c;
        }
        return got;
    }

    // Everything the program still writes, until it ends.
    std::string ReadAll() {
        std::string got;
        char c;
        while (ReadByte(&c) > 0) {
            got += c;
        }
        return got;
    }

    // The exit status, once the program has ended (-1 when it did not start or was killed).
    int Wait() {
#ifdef _WIN32
        if (m_process) {
            DWORD code = static_cast<DWORD>(-1);
            WaitForSingleObject(m_process, INFINITE);
            GetExitCodeProcess(m_process, &code);
            CloseHandle(m_process);
            m_process = nullptr;
            m_status = static_cast<int>(code);
        }
        if (m_fromChild) {
            CloseHandle(m_fromChild);
            m_fromChild = nullptr;
        }
#else
        if (m_pid > 0) {
            int raw = 0;
            waitpid(m_pid, &raw, 0);
            m_pid = -1;
            m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        if (m_fromChild >= 0) {
            close(m_fromChild);
            m_fromChild = -1;
        }
#endif
        return m_status;
    }

private:
    // 1 with a byte, 0 at the end of the output, -1 when none came within 10 s.
    int ReadByte(char* c) {
#ifdef _WIN32
        const ULONGLONG deadline = GetTickCount64() + 10000;
        for (;;) {
            DWORD available = 0;
            if (!m_fromChild || !PeekNamedPipe(m_fromChild, nullptr, 0, nullptr, &available, nullptr)) {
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
        return ::ReadFile(m_fromChild, c, 1, &n, nullptr) && n == 1 ? 1 : 0;
#else
        if (m_fromChild < 0) {
            return 0;
        }
        pollfd p{m_fromChild, POLLIN, 0};
        int ready;
        do {
            ready = poll(&p, 1, 10000);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return -1;
        }
        return read(m_fromChild, c, 1) == 1 ? 1 : 0;
#endif
    }

#ifdef _WIN32
    HANDLE m_process = nullptr;
    HANDLE m_toChild = nullptr;
    HANDLE m_fromChild = nullptr;
#else
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
#endif
    int m_status = -1;
};

// Runs the program to its end with input on its standard input; its output and status.
struct ProgramRun {
    int status;
    std::string out; // standard output and standard error together
};
inline ProgramRun RunCliProgram(const std::vector<std::string>& args, const std::string& input = "",
                                const std::filesystem::path& program = CliProgramPath()) {
    CliProgram child(args, program);
    child.Send(input);
    child.CloseInput();
    std::string out = child.ReadAll();
    return {child.Wait(), out};
}

} // namespace quarnel::test
