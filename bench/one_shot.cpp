// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The whole-process timings.
#include "one_shot.h"

#include "process.h"
#include "report.h"

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare environ. posix_spawn takes the environment as an
// argument, so passing this on gives each command the one this process has.
extern char** environ;

namespace bench {

std::vector<double> TimeWholeProcesses(const std::vector<std::vector<std::string>>& commands, int runs) {
    using Clock = std::chrono::steady_clock;
    constexpr int kWarmUp = 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on /dev/null in the child only; stderr stays shared, so a command's
    // error messages still show.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Built before the first clock starts. The pointers lead into the strings of commands, which
    // outlive the loop.
    std::vector<std::vector<char*>> argvs;
    for (const auto& command : commands) {
        std::vector<char*> argv;
        for (const auto& arg : command) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        argvs.push_back(argv);
    }
    std::vector<std::vector<double>> times(commands.size());
    for (int round = 0; round < kWarmUp + runs; ++round) {
        for (std::size_t k = 0; k < commands.size(); ++k) {
            const auto start = Clock::now();
            pid_t pid = 0;
            // posix_spawn does not search PATH, so the first word must be a path to the program.
            if (posix_spawn(&pid, argvs[k][0], &actions, nullptr, argvs[k].data(), environ) != 0) {
                Fail("cannot start " + commands[k][0]);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                Fail(commands[k][0] + " failed");
            }
            // With runs = 5, rounds 0 and 1 are dropped and rounds 2 to 6 give the five figures.
            if (round >= kWarmUp) {
                times[k].push_back(seconds);
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::vector<double> medians;
    for (auto& t : times) {
        medians.push_back(Median(t));
    }
    return medians;
}

} // namespace bench
