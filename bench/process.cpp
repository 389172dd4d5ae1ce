// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Process measurements and child processes of the benchmarks.
#include "process.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// std::exit flushes stdio and destroys static objects but not the callers' locals, so the Readers
// in main, for example, are not closed by it.
void Fail(const std::string& message) {
    std::fprintf(stderr, "quarnel-bench: %s\n", message.c_str());
    std::exit(1);
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        // The colon right after the key keeps a key from matching a longer name that begins with
        // it. For "VmRSS" the line "VmRSS:   5120 kB" gives 5120, as strtol skips the blanks and
        // stops at the unit; without such a line the result is -1.
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':') {
            return std::strtol(line.c_str() + keyLength + 1, nullptr, 10);
        }
    }
    return -1;
}

long MappedFileKb(const std::string& path) {
    char resolved[PATH_MAX];
    // smaps lists absolute paths with links resolved, so the path is brought to that form before
    // the comparison.
    if (!realpath(path.c_str(), resolved)) {
        return 0;
    }
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool ours = false;
    long kb = 0;
    while (std::getline(smaps, line)) {
        // A mapping's header starts with its address range, such as 7f12a000-7f12b000. The dash is
        // tested too because field lines like "Anonymous:" also start with a hex digit.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
            const std::size_t slash = line.find('/');
            ours = slash != std::string::npos && line.compare(slash, std::string::npos, resolved) == 0;
        } else if (ours && line.compare(0, 4, "Rss:") == 0) {
            kb += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return kb;
}

std::string RunChild(const std::vector<std::string>& argv, double* seconds, long* peakKb) {
    using Clock = std::chrono::steady_clock;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        Fail("cannot make a pipe");
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        Fail("cannot fork");
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::perror("exec");
        // _exit leaves alone the stdio buffers copied by fork; exit would write the parent's
        // pending output a second time.
        _exit(127);
    }
    // While this process holds a write end, read would never report the end of the output.
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    // The pipe is drained before the wait, since a child blocked on a full pipe would never exit.
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would give the largest peak
    // of those waited for so far.
    wait4(pid, &status, 0, &usage);
    if (peakKb) {
        *peakKb = usage.ru_maxrss; // kB on Linux
    }
    if (seconds) {
        *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail("'" + argv[0] + "' failed");
    }
    return output;
}

int MeasureChildMain(const std::vector<std::string>& argv) {
    double seconds = 0;
    long peakKb = 0;
    std::fputs(RunChild(argv, &seconds, &peakKb).c_str(), stdout);
    std::printf("\n%.6f %ld\n", seconds, peakKb);
    return 0;
}

std::string RunMeasured(const std::vector<std::string>& argv, double* seconds, long* peakKb) {
    std::vector<std::string> command{"/proc/self/exe", kChildMeasureFlag};
    command.insert(command.end(), argv.begin(), argv.end());
    std::string output = RunChild(command);
    // The figures are the last line; what the program wrote comes before it.
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    // MeasureChildMain puts a newline before its figures. From "abc\n\n0.250000 2048\n" the loop
    // above drops the last newline, this finds the one before the figures, and the caller gets
    // "abc\n" back with 0.25 s and 2048 kB.
    const std::size_t last = output.rfind('\n');
    if (last == std::string::npos || std::sscanf(output.c_str() + last + 1, "%lf %ld", seconds, peakKb) != 2) {
        Fail("'" + argv[0] + "' reported no figures");
    }
    output.resize(last);
    return output;
}

} // namespace bench
