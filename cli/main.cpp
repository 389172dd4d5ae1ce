// quarnel-cli: the command line over the reader, the batch run and the builder.
#include "command.h"
#include "code_page.h"
#include "database_places.h"

#include <cstdio>
#include <iostream>
#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes the commands write are the bytes that arrive: no text-mode translation.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    struct stat st {};
    const bool outIsRegular = fstat(fileno(stdout), &st) == 0 && S_ISREG(st.st_mode);
    quarnel::cli::CommandIo io{std::cin, std::cout, std::cerr};
    io.localeUtf8 = quarnel::LocaleIsUtf8();
    io.errIsTerminal = isatty(fileno(stderr)) != 0;
    io.outIsRegularFile = outIsRegular;
    io.databases = quarnel::cli::ProcessDatabasePlaces();
    quarnel::cli::Args args(argv + 1, argv + argc);
    const int status = quarnel::cli::RunCli(args, io);
    std::cout.flush();
    return status;
}
