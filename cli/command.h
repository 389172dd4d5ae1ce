// The command table of quarnel-cli: each command is a name, a one-line summary, a usage
// text and an execute function that returns the exit status. Streams are injected so
// that tests capture the exact bytes a command writes.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace quarnel::cli {

// Exit statuses, documented in --help.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // a database cannot be opened, a run failed, problems found
inline constexpr int kExitUsage = 2;   // the command line itself is wrong

struct CommandIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool localeUtf8 = true;          // the default of --encoding follows the locale
    bool errIsTerminal = false;      // stderr is a terminal (batch progress by default)
    bool outIsRegularFile = true;    // the filter flushes at every line end when false
};

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary;
    const char* usage; // the text after "quarnel-cli NAME "
    int (*execute)(const Args& args, CommandIo& io);
};

// Every command, in the order --help lists them.
std::span<const Command> Commands();

// Runs quarnel-cli with its arguments (without the program name).
int RunCli(const Args& args, CommandIo& io);

// Writes "quarnel-cli: MESSAGE" and a line end to err; returns status.
int Fail(CommandIo& io, int status, const std::string& message);

// The commands, one file each.
int ExecuteLookup(const Args& args, CommandIo& io);
int ExecuteInfo(const Args& args, CommandIo& io);
int ExecuteBatch(const Args& args, CommandIo& io);
int ExecuteFilter(const Args& args, CommandIo& io);
int ExecuteBuild(const Args& args, CommandIo& io);
int ExecuteDump(const Args& args, CommandIo& io);
int ExecuteVerify(const Args& args, CommandIo& io);

} // namespace quarnel::cli
