// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli: the command line over the reader, the batch run and the builder. The
// standard streams are made only when a command uses them (console.h): a lookup of a
// few addresses writes its answers straight to standard output.
#include "code_page.h"
#include "command.h"
#include "console.h"
#include "database_search.h"

#include <ostream>

int main(int argc, char** argv) {
    using namespace quarnel::cli;
    SetStandardStreamsBinary();
    CommandIo io{StreamRef<std::istream>(&StandardInput), StreamRef<std::ostream>(&StandardOutput),
                 StreamRef<std::ostream>(&StandardError)};
    io.writeOut = &WriteStandardOutput;
    io.localeUtf8 = quarnel::LocaleIsUtf8();
    io.errIsTerminal = StandardErrorIsTerminal();
    io.outIsRegularFile = StandardOutputIsRegularFile();
    io.databases = quarnel::ProcessDatabasePlaces();
    const Args args(argv + 1, argv + argc);
    const int status = RunCli(args, io);
    if (io.out.Made()) {
        io.out.flush();
    }
    return status;
}
