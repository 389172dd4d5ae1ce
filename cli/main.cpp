// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli: the command line over the reader, the batch run and the builder.
#include "code_page.h"
#include "command.h"
#include "console.h"
#include "database_search.h"

#include <iostream>
#include <streambuf>

int main(int argc, char** argv) {
    using namespace quarnel::cli;
    OpenClosedStandardStreams(); // first: before anything takes a descriptor
    SetStandardStreamsBinary();
    std::ios::sync_with_stdio(false);
    StandardOutputBuffer outBuffer;
    std::cout.rdbuf(&outBuffer);
    CommandIo io{std::cin, std::cout, std::cerr};
    io.localeUtf8 = !quarnel::LocaleIsGbk();
    io.errIsTerminal = StandardErrorIsTerminal();
    io.outIsTerminal = StandardOutputIsTerminal();
    io.outIsRegularFile = StandardOutputIsRegularFile();
    io.databases = quarnel::ProcessDatabasePlaces();
    io.outputError = [&outBuffer] { return outBuffer.Error(); };
    Args args(argv + 1, argv + argc);
    int status = RunCli(args, io); // flushes the output and tells when it failed
    // The last write may fail only at the close (a file on a network).
    int error = 0;
    if (std::cout.good() && !CloseStandardOutput(&error)) {
        status = Fail(io, kExitFailure, CannotWriteOutput(error));
    }
    std::cout.rdbuf(nullptr);
    return status;
}
