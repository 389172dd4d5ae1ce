// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli info: what a database file holds, in a few lines.
#include "command.h"
#include "database.h"
#include "encoding.h"
#include "ip_locator.h"

#include <ostream>

namespace quarnel::cli {

namespace {

int Execute(const Invocation& invocation, CommandIo& io) {
    int status = 0;
    CIpLocator locator;
    if (!OpenDatabase(invocation, io, locator, &status)) {
        return status;
    }
    const std::uint32_t count = locator.GetRecordCount();
    const std::uint32_t lastRecord = locator.GetEntryRecord(count - 1);
    std::uint32_t lastEnd = 0;
    char first[16];
    char last[16];
    FormatAddress(locator.GetEntryStart(0), first);
    io.out << "file: " << ShownName(invocation.database->file) << '\n'
           << "found by: " << DescribeSource(invocation.database->source) << '\n'
           << "size: " << locator.GetViewSize() << " bytes\n"
           << "entries: " << count << '\n'
           << "first index offset: " << locator.GetFirstIndex() << '\n'
           << "last index offset: " << locator.GetLastIndex() << '\n';
    if (lastRecord == 0) {
        // Offset 0 is the header, not a record: the reader takes it for no record at all.
        io.out << "range: " << first << " - (the last entry has no record)\n";
    } else if (locator.GetRecordEnd(lastRecord, &lastEnd)) {
        FormatAddress(lastEnd, last);
        io.out << "range: " << first << " - " << last << '\n';
    } else {
        io.out << "range: " << first << " - (last record outside the file)\n";
    }
    char text[kLocationBufferSize] = {};
    if (lastRecord != 0 && locator.DecodeRecord(lastRecord, text, sizeof text)) {
        // The database's text never breaks the line, nor acts on a terminal.
        io.out << "last entry: " << Shown(EncodeText(text, invocation.encoding), TextControls(io)) << '\n';
    } else {
        io.out << "last entry: (no location)\n";
    }
    return kExitOk;
}

} // namespace

const Command kInfoCommand{
    .name = "info",
    .summary = "describe a database file",
    .description = "Tells which database file it read and how it was found, its size, the number of index entries, "
                   "the two header offsets, the address range it covers and the location text of its last entry "
                   "(where databases often keep their edition).",
    .opensDatabase = true,
    .encoding = EncodingDefault::Locale,
    .positionalError = "info takes no arguments besides its options",
    .execute = Execute,
};

} // namespace quarnel::cli
