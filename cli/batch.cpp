// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli batch: the dialog's batch run from the shell, with "-" for standard input
// or output, an optional progress line, and every failure reported with its reason.
#include "batch_run.h"
#include "command.h"
#include "database.h"
#include "ip_locator.h"
#include "progress_line.h"
#include "system_error.h"

#include <filesystem>
#include <ostream>

namespace quarnel::cli {
namespace {

// Turns a parsed command line into one call of RunBatchOnFiles, and its outcome into an exit
// status and a message. The command table at the end ties the declared arguments to Execute, which
// opens the database, fills the run's options and keeps the locator open until the run has
// returned. The progress callback and the code after the run share the last counts seen. Messages
// are put together from the reason, with Named quoting a path or putting the caller's wording in
// place of "-".
std::string Named(const std::string& path, const char* standard) {
    return path == "-" ? std::string(standard) : "'" + path + "'";
}

// The order matters: Execute takes INPUT as positionals[0] and OUTPUT as positionals[1].
constexpr PositionalDecl kPositionals[] = {
    {
        .name = "INPUT",
        .kind = ValueKind::File,
        .help = "the file of addresses, one per line ('-': standard input)",
    },
    {
        .name = "OUTPUT",
        .kind = ValueKind::File,
        .help = "the file written ('-': standard output); a new file in its folder, renamed over it when the run "
                "succeeded",
    },
};

// Execute looks these up by the same strings, so a name changed here has to change there too. The
// minimum of 1 for jobs leaves 0 free to stand for "not given".
constexpr OptionDecl kOptions[] = {
    {
        .name = "progress",
        .kind = ValueKind::None,
        .help = "show the lines done, the share of the input read and the lines per second on standard error",
        .defaultText = "on when standard error is a terminal and INPUT a regular file",
    },
    {
        .name = "jobs",
        .shortName = 'j',
        .valueName = "N",
        .kind = ValueKind::Number,
        .help = "look lines up on N threads; the output is the same, in input order",
        .defaultText = "chosen for the machine",
        .minimum = 1,
        .maximum = 1024,
    },
};

int Execute(const Invocation& invocation, CommandIo& io) {
    const unsigned jobs = invocation.Get<unsigned>("jobs").value_or(0); // 0: the run's default
    const std::string& input = invocation.positionals[0];
    const std::string& output = invocation.positionals[1];
    // Needs invocation.database to be set, which goes with opensDatabase in the command table. The
    // path is handed to the run beside the open locator; among the run's failures is an OUTPUT
    // that is the database.
    const std::string db = invocation.database->file;

    CIpLocator locator;
    // A run reads the database for as long as its input lasts: a copy, which the file
    // changing under it leaves as it was.
    if (int status = 0; !OpenDatabase(invocation, io, locator, &status, DatabaseUse::LongLived)) {
        return status;
    }

    std::error_code ec;
    const bool inputIsRegular = input != "-" && std::filesystem::is_regular_file(input, ec);
    // With no option given, both conditions must hold: a piped INPUT shows no progress even on a
    // terminal, and neither does a regular file when standard error is redirected. --progress
    // overrides both. The ec overload makes a failed lookup count as "not regular" instead of
    // throwing.
    const bool showProgress = invocation.Has("progress") || (io.errIsTerminal && inputIsRegular);
    ProgressLine progressLine(io.err, io.errIsTerminal);
    BatchProgress lastSeen{};
    bool progressSeen = false;
    BatchOptions options;
    options.locationEncoding = invocation.encoding;
    options.standardInput = &io.in;
    options.standardOutput = &io.out;
    options.jobs = jobs;
    options.outputAsNewFile = true; // an interrupted or failed run leaves OUTPUT as it was
    if (showProgress) {
        // Captures locals by reference, which is sound because the run returns before they go out
        // of scope. Its return value is whatever Update gives, passed on to the run.
        options.progress = [&](const BatchProgress& p) {
            lastSeen = p;
            progressSeen = true;
            return progressLine.Update(p, false);
        };
    }

    BatchReason reason = BatchReason::None;
    // Stays 0 when the run reports no system error, which the message code below relies on.
    int systemError = 0;
    // "-" is the standard stream, which the run takes an empty path for.
    const int ok = RunBatchOnFiles(input == "-" ? std::filesystem::path() : std::filesystem::path(input),
                                   output == "-" ? std::filesystem::path() : std::filesystem::path(output), locator, db,
                                   options, &reason, &systemError);
    locator.Close();
    // Without this test, a run that failed before its first report would draw the zeroed counts of
    // lastSeen. It comes before any failure message is written.
    if (progressSeen) {
        progressLine.Update(lastSeen, true);
    }
    if (ok) {
        return kExitOk;
    }
    if (reason == BatchReason::OutputUnwritable && output == "-") {
        return kExitFailure; // standard output failed: RunCli tells it, with the reason
    }
    // The reason's text comes first, then the file it concerns. Reasons not named below stand
    // alone.
    std::string message = BatchReasonText(reason);
    if (reason == BatchReason::InputUnreadable) {
        message += " " + Named(input, "(standard input)");
    } else if (reason == BatchReason::OutputUnwritable || reason == BatchReason::OutputIsDatabase ||
               reason == BatchReason::OutputIsDatabaseAcrossMounts) {
        message += " " + Named(output, "(standard output)");
    } else if (reason == BatchReason::SameFile || reason == BatchReason::SameFileAcrossMounts) {
        // The names sit inside parentheses here, so the stream labels carry none of their own: "-"
        // and out.txt give "(standard input and 'out.txt')", where the branches above give
        // "(standard input)" by itself.
        message += " (" + Named(input, "standard input") + " and " + Named(output, "standard output") + ")";
    }
    // The system's text is added only for the two reasons that concern reading or writing, so a
    // number left with another reason is not shown.
    if (systemError && (reason == BatchReason::InputUnreadable || reason == BatchReason::OutputUnwritable)) {
        message += ": " + SystemErrorText(systemError);
    }
    return Fail(io, kExitFailure, message);
}

} // namespace

const Command kBatchCommand{
    .name = "batch",
    .summary = "look up every line of a file, as the dialog's batch does",
    .description = "The dialog's batch lookup from the shell: every non-empty line of INPUT is written to OUTPUT as "
                   "the line itself, immediately followed by its location text and a line end, in input order. It "
                   "refuses to write over its input or the database (also when one is seen through another mount). "
                   "The lines go to a new file in OUTPUT's folder, which replaces OUTPUT only when the run succeeded: "
                   "a run that fails or is interrupted leaves OUTPUT as it was. A symbolic link as OUTPUT is followed "
                   "and stays; other hard links to the old file keep its content; a device (or a folder where no new "
                   "file can be made) is written in place.",
    .opensDatabase = true,
    .encoding = EncodingDefault::Gbk,
    .options = kOptions,
    .positionals = kPositionals,
    .positionalError = "batch needs an INPUT and an OUTPUT ('-' for standard input or output)",
    .execute = Execute,
};

} // namespace quarnel::cli
