// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli: the command line over the reader, the batch run and the builder.
#include "code_page.h"
#include "command.h"
#include "console.h"
#include "database_search.h"

#include <iostream>

int main(int argc, char** argv) {
    quarnel::cli::SetStandardStreamsBinary();
    std::ios::sync_with_stdio(false);
    quarnel::cli::CommandIo io{std::cin, std::cout, std::cerr};
    io.localeUtf8 = quarnel::LocaleIsUtf8();
    io.errIsTerminal = quarnel::cli::StandardErrorIsTerminal();
    io.outIsRegularFile = quarnel::cli::StandardOutputIsRegularFile();
    io.databases = quarnel::ProcessDatabasePlaces();
    quarnel::cli::Args args(argv + 1, argv + argc);
    const int status = quarnel::cli::RunCli(args, io);
    std::cout.flush();
    return status;
}
