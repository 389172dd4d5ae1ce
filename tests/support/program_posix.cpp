// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The program runner on POSIX systems: fork and exec, pipes and files as the child's
// standard streams, the peak memory from wait4.
#include "program.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarnel::test {

struct Program::Child {
    pid_t pid = -1;
    int toChild = -1;   // the test's end of a standard input pipe
    int fromChild = -1; // the test's end of a standard output pipe
};

namespace {

// The descriptor the child reads (input) or writes as a stream that is no pipe; -1 when
// it cannot be opened.
int OpenEnd(const StreamEnd& end, bool output) {
    const char* path = end.kind == StreamEnd::Kind::Null ? "/dev/null" : end.file.c_str();
    int flags = O_CLOEXEC | (output ? O_WRONLY : O_RDONLY);
    if (output && end.kind == StreamEnd::Kind::File) {
        flags |= O_CREAT | O_TRUNC;
    } else if (output && end.kind == StreamEnd::Kind::Append) {
        flags |= O_CREAT | O_APPEND;
    }
    return open(path, flags, 0644);
}

// The child's end and the test's end of a stream: a pipe, or a file and no end for the
// test. False when either cannot be made.
bool MakeEnds(const StreamEnd& end, bool output, int* childEnd, int* testEnd) {
    if (end.kind == StreamEnd::Kind::Closed) {
        return true; // no end: the child closes the descriptor
    }
    if (end.kind != StreamEnd::Kind::Pipe) {
        *childEnd = OpenEnd(end, output);
        return *childEnd >= 0;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    *childEnd = output ? fds[1] : fds[0];
    *testEnd = output ? fds[0] : fds[1];
    return true;
}

void CloseIfOpen(int* fd) {
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

} // namespace

Program::Program(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ProgramStreams& streams)
    : m_child(std::make_unique<Child>()) {
    int in = -1;
    int out = -1;
    int err = -1;
    const bool errToTest = streams.errToTest && streams.out.kind != StreamEnd::Kind::Pipe;
    const bool ready = MakeEnds(streams.in, false, &in, &m_child->toChild) &&
                       MakeEnds(streams.out, true, &out, &m_child->fromChild) &&
                       (!streams.errToNull || (err = OpenEnd(NullDevice(), true)) >= 0) &&
                       (!errToTest || MakeEnds(Piped(), true, &err, &m_child->fromChild));
    if (ready) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& a : argv) {
            pointers.push_back(a.data());
        }
        pointers.push_back(nullptr);
        std::signal(SIGPIPE, SIG_IGN); // a child that ends early must not end the test
        m_child->pid = fork();
        if (m_child->pid == 0) {
            // Every other descriptor of the test closes on exec; the child writes to a
            // closed pipe as a program of the shell does.
            std::signal(SIGPIPE, SIG_DFL);
            const int ends[] = {in, out, streams.errClosed ? -1 : err >= 0 ? err : out};
            for (int fd = 0; fd < 3; ++fd) {
                if (ends[fd] >= 0) {
                    dup2(ends[fd], fd);
                } else {
                    close(fd);
                }
            }
            execvp(pointers[0], pointers.data());
            _exit(127);
        }
    }
    for (auto* end : {&in, &out, &err}) {
        CloseIfOpen(end); // the child's ends, which it holds now
    }
    m_started = m_child->pid > 0; // else the test's ends read nothing and take nothing
}

Program::~Program() {
    CloseInput();
    Wait();
}

bool Program::Send(const std::string& text) {
    return m_child->toChild >= 0 &&
           write(m_child->toChild, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void Program::CloseInput() {
    CloseIfOpen(&m_child->toChild);
}

bool Program::Signal(int signal) {
    return m_child->pid > 0 && kill(m_child->pid, signal) == 0;
}

int Program::Wait() {
    if (m_child->pid > 0) {
        int raw = 0;
        rusage usage{};
        while (wait4(m_child->pid, &raw, 0, &usage) < 0 && errno == EINTR) {
        }
        m_child->pid = -1;
        m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        m_signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        m_peakKiB = usage.ru_maxrss;
    }
    CloseIfOpen(&m_child->fromChild);
    return m_status;
}

int Program::ReadByte(char* c) {
    if (m_child->fromChild < 0) {
        return 0;
    }
    pollfd p{m_child->fromChild, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, 10000);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return -1;
    }
    return read(m_child->fromChild, c, 1) == 1 ? 1 : 0;
}

std::filesystem::path CliProgramPath() {
    return QUARNEL_CLI_PATH;
}

} // namespace quarnel::test
