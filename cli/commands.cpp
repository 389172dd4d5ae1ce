// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The command table and the dispatch of quarnel-cli.
#include "command.h"

#include "help.h"
#include "parser.h"
#include "system_error.h"

#include <array>
#include <ostream>

#ifndef QUARNEL_VERSION
#define QUARNEL_VERSION "1.0.0.1"
#endif

namespace quarnel::cli {
namespace {

// The size has to match the list: one pointer too many does not compile, but a size larger than
// the list leaves null pointers at the end, which Dispatch would dereference.
constexpr std::array<const Command*, 9> kCommands{
    &kLookupCommand, &kInfoCommand,   &kBatchCommand,  &kFilterCommand, &kBuildCommand,
    &kDumpCommand,   &kVerifyCommand, &kExportCommand, &kServeCommand,
};

constexpr ExitStatus kExitStatuses[] = {
    {kExitOk, "success"},
    {kExitFailure, "a database or file cannot be opened, a run failed, or problems were found"},
    {kExitUsage, "the command line is wrong"},
};

} // namespace

std::span<const Command* const> Commands() {
    return kCommands;
}

std::span<const ExitStatus> ExitStatuses() {
    return kExitStatuses;
}

void Tell(CommandIo& io, const std::string& message) {
    io.err << "quarnel-cli: " << Shown(message, Controls::AllEscaped) << '\n';
}

int Fail(CommandIo& io, int status, const std::string& message) {
    Tell(io, message);
    return status;
}

std::string CannotWriteOutput(int error) {
    return error ? "cannot write the output: " + SystemErrorText(error) : "cannot write the output";
}

Controls TextControls(const CommandIo& io) {
    return io.outIsTerminal ? Controls::AllEscaped : Controls::LineBreaksEscaped;
}

std::string ShownName(const std::string& name) {
    return Shown(name, Controls::AllEscaped);
}

namespace {

int Dispatch(const Args& args, CommandIo& io) {
    if (args.empty()) {
        return Fail(io, kExitUsage, "no command given (try 'quarnel-cli --help')");
    }
    // The program's options: the help (the command's after a command) or the version.
    auto programOption = [&](const std::string& arg, const Command* command) {
        if (Names(HelpOption(), arg)) {
            io.out << (command ? CommandHelp(*command, io) : ProgramHelp(io));
            return true;
        }
        if (Names(VersionOption(), arg)) {
            io.out << "quarnel-cli " << QUARNEL_VERSION << '\n';
            return true;
        }
        return false;
    };
    const std::string& name = args[0];
    if (name == "help") {
        io.out << ProgramHelp(io);
        return kExitOk;
    }
    if (programOption(name, nullptr)) {
        return kExitOk;
    }
    for (const Command* c : Commands()) {
        if (name != c->name) {
            continue;
        }
        const Args rest(args.begin() + 1, args.end());
        // Help and version are looked for before parsing, so "dump --bogus --help" prints dump's
        // help and succeeds although the option is unknown. The scan ends at "--", which leaves a
        // later "--help" to the parser.
        for (const auto& a : rest) {
            if (a == "--") {
                break;
            }
            if (programOption(a, c)) {
                return kExitOk;
            }
        }
        // The status that stands when ParseCommand returns nothing and has not set another.
        int status = kExitUsage;
        auto invocation = ParseCommand(*c, rest, io, &status);
        return invocation ? c->execute(*invocation, io) : status;
    }
    return Fail(io, kExitUsage, "unknown command '" + name + "' (try 'quarnel-cli --help')");
}

} // namespace

int RunCli(const Args& args, CommandIo& io) {
    const int status = Dispatch(args, io);
    // Every command's output, the help's and the version's too, ends with this check of
    // its writes and of the last flush: a full disk is a failure, not a success.
    io.out.flush();
    if (!io.out.good()) {
        // Without an outputError function the number is 0, and CannotWriteOutput then leaves out
        // the reason.
        return Fail(io, kExitFailure, CannotWriteOutput(io.outputError ? io.outputError() : 0));
    }
    return status;
}

} // namespace quarnel::cli
