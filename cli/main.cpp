// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli: the command line over the reader, the batch run and the builder. The
// standard streams are made only when a command uses them (console.h): a lookup of a
// few addresses writes its answers straight to standard output.
#include "code_page.h"
#include "command.h"
#include "console.h"
#include "database_search.h"

#include <istream>
#include <ostream>

int main(int argc, char** argv) {
    using namespace quarnel::cli;
    OpenClosedStandardStreams(); // first: before anything takes a descriptor
    SetStandardStreamsBinary();
    CommandIo io{StreamRef<std::istream>(&StandardInput), StreamRef<std::ostream>(&StandardOutput),
                 StreamRef<std::ostream>(&StandardError)};
    io.writeOut = &WriteStandardOutputNow;
    io.localeUtf8 = !quarnel::LocaleIsGbk();
    io.errIsTerminal = StandardErrorIsTerminal();
    io.outIsTerminal = StandardOutputIsTerminal();
    io.outIsRegularFile = StandardOutputIsRegularFile();
    io.databases = quarnel::ProcessDatabasePlaces();
    io.outputError = &StandardOutputError;
    const Args args(argv + 1, argv + argc);
    int status = RunCli(args, io); // flushes the output and tells when it failed
    // The last write may fail only at the close (a file on a network).
    int error = 0;
    if (FlushOut(io) && !CloseStandardOutput(&error)) {
        status = Fail(io, kExitFailure, CannotWriteOutput(error));
    }
    return status;
}
