// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Running quarnel-cli in process through injected streams, for the command-line tests.
#pragma once

#include "command.h"

#include <sstream>
#include <string>

namespace quarnel::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the command line on args with input as standard input; captures both outputs.
// Without --db the database is looked for only as qqwry.dat in the current directory,
// unless places are given.
inline CliResult RunCommand(const quarnel::cli::Args& args, const std::string& input = "", bool utf8Locale = true,
                            bool outIsRegularFile = true, bool errIsTerminal = false,
                            const quarnel::DatabasePlaces* places = nullptr) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    quarnel::cli::CommandIo io{in, out, err};
    io.localeUtf8 = utf8Locale;
    io.outIsRegularFile = outIsRegularFile;
    io.errIsTerminal = errIsTerminal;
    if (places) {
        io.databases = *places;
    }
    const int status = quarnel::cli::RunCli(args, io);
    return {status, out.str(), err.str()};
}

inline CliResult RunCommandWith(const quarnel::DatabasePlaces& places, const quarnel::cli::Args& args,
                                const std::string& input = "") {
    return RunCommand(args, input, true, true, false, &places);
}

} // namespace quarnel::test
