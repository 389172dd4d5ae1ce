// quarnel-cli lookup: one line per address, the address as given, a tab, its location text.
#include "command.h"
#include "ip_locator.h"
#include "options.h"

#include <ostream>

namespace quarnel::cli {

int ExecuteLookup(const Args& args, CommandIo& io) {
    int status = 0;
    auto options = ParseDbTextArgs(args, io, &status);
    if (!options) {
        return status;
    }
    const ParsedArgs* parsed = &options->parsed;
    const Encoding* encoding = &options->encoding;
    if (parsed->positionals.empty()) {
        return Fail(io, kExitUsage, "lookup needs at least one ADDRESS");
    }
    CIpLocator locator;
    if (!OpenDatabase(*parsed, io, locator, &status)) {
        return status;
    }
    for (const auto& address : parsed->positionals) {
        char text[kLocationBufferSize] = {};
        GetLocationText(locator, address.c_str(), text);
        io.out << address << '\t' << EncodeText(text, *encoding) << '\n';
    }
    locator.Close();
    return io.out.good() ? kExitOk : Fail(io, kExitFailure, "cannot write the output");
}

} // namespace quarnel::cli
