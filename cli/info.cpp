// quarnel-cli info: what a database file holds, in a few lines.
#include "command.h"
#include "ip_locator.h"
#include "options.h"

#include <ostream>

namespace quarnel::cli {

int ExecuteInfo(const Args& args, CommandIo& io) {
    int status = 0;
    auto options = ParseDbTextArgs(args, io, &status);
    if (!options) {
        return status;
    }
    const ParsedArgs* parsed = &options->parsed;
    const Encoding* encoding = &options->encoding;
    if (!parsed->positionals.empty()) {
        return Fail(io, kExitUsage, "info takes no arguments besides its options");
    }
    const std::string db = DatabaseOption(*parsed);
    CIpLocator locator;
    if (!OpenDatabase(*parsed, io, locator, &status)) {
        return status;
    }
    const std::uint32_t count = locator.GetRecordCount();
    const std::uint32_t lastRecord = locator.GetEntryRecord(count - 1);
    std::uint32_t lastEnd = 0;
    char first[16];
    char last[16];
    FormatAddress(locator.GetEntryStart(0), first);
    io.out << "file: " << db << '\n'
           << "size: " << locator.GetViewSize() << " bytes\n"
           << "entries: " << count << '\n'
           << "first index offset: " << locator.GetFirstIndex() << '\n'
           << "last index offset: " << locator.GetLastIndex() << '\n';
    if (locator.GetRecordEnd(lastRecord, &lastEnd)) {
        FormatAddress(lastEnd, last);
        io.out << "range: " << first << " - " << last << '\n';
    } else {
        io.out << "range: " << first << " - (last record outside the file)\n";
    }
    char text[kLocationBufferSize] = {};
    if (locator.DecodeRecord(lastRecord, text, sizeof text)) {
        io.out << "last entry: " << EncodeText(text, *encoding) << '\n';
    } else {
        io.out << "last entry: (no location)\n";
    }
    return kExitOk;
}

} // namespace quarnel::cli
