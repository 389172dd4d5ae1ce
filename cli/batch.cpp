// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli batch: the dialog's batch run from the shell, with "-" for standard input
// or output, an optional progress line, and every failure reported with its reason.
#include "batch_run.h"
#include "command.h"
#include "database.h"
#include "ip_locator.h"
#include "system_error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>

namespace quarnel::cli {
namespace {

// The progress line on stderr: lines done, percent of the input when its size is known,
// lines per second. On a terminal one line is redrawn; elsewhere each update is a line.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool terminal) : m_err(err), m_terminal(terminal) {}

    bool Update(const BatchProgress& p, bool last) {
        const auto now = Clock::now();
        if (!last && now - m_shown < std::chrono::milliseconds(200)) {
            return true;
        }
        m_shown = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        char text[128];
        int n = std::snprintf(text, sizeof text, "%llu lines", static_cast<unsigned long long>(p.lines));
        if (p.inputSize > 0) {
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %3u%%",
                               static_cast<unsigned>(p.bytesRead * 100 / p.inputSize));
        }
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %.0f lines/s",
                      seconds > 0 ? static_cast<double>(p.lines) / seconds : 0.0);
        if (m_terminal) {
            // Spaces, not an erase sequence, wipe what a longer line left: every console has them.
            const std::string line = std::string("quarnel-cli: ") + text;
            m_err << '\r' << line << std::string(line.size() < m_width ? m_width - line.size() : 0, ' ');
            m_width = std::max(m_width, line.size());
            if (last) {
                m_err << '\n';
            }
        } else {
            m_err << "quarnel-cli: " << text << '\n';
        }
        m_err.flush();
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& m_err;
    bool m_terminal;
    std::size_t m_width = 0;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_shown{};
};

std::string Named(const std::string& path, const char* standard) {
    return path == "-" ? std::string(standard) : "'" + path + "'";
}

constexpr PositionalDecl kPositionals[] = {
    {
        .name = "INPUT",
        .kind = ValueKind::File,
        .help = "the file of addresses, one per line ('-': standard input)",
    },
    {
        .name = "OUTPUT",
        .kind = ValueKind::File,
        .help = "the file written, created or emptied first ('-': standard output)",
    },
};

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
    const std::string db = invocation.database->file;

    CIpLocator locator;
    if (int status = 0; !OpenDatabase(invocation, io, locator, &status)) {
        return status;
    }

    std::error_code ec;
    const bool inputIsRegular = input != "-" && std::filesystem::is_regular_file(input, ec);
    const bool showProgress = invocation.Has("progress") || (io.errIsTerminal && inputIsRegular);
    ProgressLine progressLine(io.err, io.errIsTerminal);
    BatchProgress lastSeen{};
    bool progressSeen = false;
    BatchOptions options;
    options.locationEncoding = invocation.encoding;
    options.standardInput = &io.in;
    options.standardOutput = &io.out;
    options.jobs = jobs;
    if (showProgress) {
        options.progress = [&](const BatchProgress& p) {
            lastSeen = p;
            progressSeen = true;
            return progressLine.Update(p, false);
        };
    }

    BatchReason reason = BatchReason::None;
    int systemError = 0;
    // "-" is the standard stream, which the run takes an empty path for.
    const int ok = RunBatchOnFiles(input == "-" ? std::filesystem::path() : std::filesystem::path(input),
                                   output == "-" ? std::filesystem::path() : std::filesystem::path(output), locator, db,
                                   options, &reason, &systemError);
    locator.Close();
    if (progressSeen) {
        progressLine.Update(lastSeen, true);
    }
    if (ok) {
        return kExitOk;
    }
    std::string message = BatchReasonText(reason);
    if (reason == BatchReason::InputUnreadable) {
        message += " " + Named(input, "(standard input)");
    } else if (reason == BatchReason::OutputUnwritable || reason == BatchReason::OutputIsDatabase) {
        message += " " + Named(output, "(standard output)");
    } else if (reason == BatchReason::SameFile) {
        message += " (" + Named(input, "standard input") + " and " + Named(output, "standard output") + ")";
    }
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
                   "refuses to write over its input or the database, and leaves OUTPUT alone when INPUT cannot be "
                   "opened.",
    .opensDatabase = true,
    .encoding = EncodingDefault::Gbk,
    .options = kOptions,
    .positionals = kPositionals,
    .positionalError = "batch needs an INPUT and an OUTPUT ('-' for standard input or output)",
    .execute = Execute,
};

} // namespace quarnel::cli
