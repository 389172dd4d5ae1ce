// The command table and the dispatch of quarnel-cli.
#include "command.h"

#include <array>
#include <ostream>

#ifndef QUARNEL_VERSION
#define QUARNEL_VERSION "1.0.0.1"
#endif

namespace quarnel::cli {
namespace {

constexpr std::array kCommands{
    Command{"lookup", "look up addresses", "[--db FILE] [--encoding gbk|utf-8] ADDRESS...", ExecuteLookup},
    Command{"info", "describe a database file", "[--db FILE] [--encoding gbk|utf-8]", ExecuteInfo},
    Command{"batch", "look up every line of a file, as the dialog's batch does",
            "[--db FILE] [--encoding gbk|utf-8] [--progress] [--jobs N] INPUT OUTPUT", ExecuteBatch},
    Command{"filter", "annotate every IPv4 address in running text with its location",
            "[--db FILE] [--encoding gbk|utf-8]", ExecuteFilter},
    Command{"build", "build a database from a CSV of ranges",
            "[--from-encoding utf-8|gbk] [--replace] INPUT.csv OUTPUT", ExecuteBuild},
    Command{"dump", "write a database as CSV", "[--db FILE] [--encoding gbk|utf-8]", ExecuteDump},
    Command{"verify", "check everything the reader relies on", "[--db FILE]", ExecuteVerify},
};

void PrintHelp(std::ostream& out) {
    out << "usage: quarnel-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
           "Tells where IPv4 addresses are located, from an IP-to-location database (qqwry.dat).\n\n"
           "commands:\n";
    for (const auto& c : Commands()) {
        out << "  " << c.name << ' ' << c.usage << "\n      " << c.summary << '\n';
    }
    out << "\noptions of every command:\n"
           "  --db FILE         the database (default: qqwry.dat in the current directory)\n"
           "  --encoding ENC    gbk writes the database's bytes as they are; utf-8 converts them\n"
           "                    (default: utf-8 when the locale's character set is UTF-8, else gbk)\n"
           "\nexit status:\n"
           "  0  success\n"
           "  1  a database or file cannot be opened, a run failed, or problems were found\n"
           "  2  the command line is wrong\n";
}

} // namespace

std::span<const Command> Commands() {
    return kCommands;
}

int Fail(CommandIo& io, int status, const std::string& message) {
    io.err << "quarnel-cli: " << message << '\n';
    return status;
}

int RunCli(const Args& args, CommandIo& io) {
    if (args.empty()) {
        return Fail(io, kExitUsage, "no command given (try 'quarnel-cli --help')");
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(io.out);
        return kExitOk;
    }
    if (name == "--version") {
        io.out << "quarnel-cli " << QUARNEL_VERSION << '\n';
        return kExitOk;
    }
    for (const auto& c : Commands()) {
        if (name == c.name) {
            Args rest(args.begin() + 1, args.end());
            for (const auto& a : rest) {
                if (a == "--help" || a == "-h") {
                    io.out << "usage: quarnel-cli " << c.name << ' ' << c.usage << '\n' << c.summary << '\n';
                    return kExitOk;
                }
                if (a == "--") {
                    break;
                }
            }
            return c.execute(rest, io);
        }
    }
    return Fail(io, kExitUsage, "unknown command '" + name + "' (try 'quarnel-cli --help')");
}

} // namespace quarnel::cli
