// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli dump: the database as the CSV that build reads, one row per index entry.
#include "command.h"
#include "csv_reader.h"
#include "database.h"
#include "db_inspector.h"
#include "encoding.h"
#include "ip_locator.h"

#include <ostream>

namespace quarnel::cli {

namespace {

// The entries left out that are named one by one on standard error; the rest are counted.
constexpr std::size_t kProblemsListed = 1000;

int Execute(const Invocation& invocation, CommandIo& io) {
    using namespace quarnel::builder;
    const Encoding encoding = invocation.encoding;
    const std::string db = invocation.database->file;
    CIpLocator locator;
    if (int status = 0; !OpenDatabase(invocation, io, locator, &status)) {
        return status;
    }
    DbInspector inspector(locator.GetView(), locator.GetViewSize());
    DbProblem problem;
    if (!inspector.ReadHeader(&problem)) {
        return Fail(io, kExitFailure, db + ": " + DescribeProblem(problem));
    }
    io.out << "start,end,country,area\n";
    EntryTexts texts;
    std::size_t broken = 0;
    char start[16];
    char end[16];
    // A file or a pipe gets the texts byte for byte, for build to read back; a terminal
    // sees their control characters escaped, as they would act on it.
    auto field = [&](const std::string& text) {
        const std::string encoded = EncodeText(text, encoding);
        return CsvField(io.outIsTerminal ? Shown(encoded, Controls::AllEscaped) : encoded);
    };
    for (std::uint32_t i = 0; i < inspector.EntryCount() && io.out.good(); ++i) {
        switch (inspector.Decode(i, &texts, &problem)) {
        case EntryState::Ok:
            FormatAddress(texts.start, start);
            FormatAddress(texts.end, end);
            io.out << start << ',' << end << ',' << field(texts.country);
            if (!texts.area.empty()) {
                io.out << ',' << field(texts.area);
            }
            io.out << '\n';
            break;
        case EntryState::NoLocation: break; // a lookup of it fails, as one in a gap does: no row keeps that answer
        case EntryState::Broken:
            if (++broken <= kProblemsListed) {
                Tell(io, db + ": " + DescribeProblem(problem) + " (entry left out)");
            }
            break;
        }
    }
    if (broken > kProblemsListed) {
        Tell(io, db + ": and " + std::to_string(broken - kProblemsListed) + " more entries left out");
    }
    if (broken) {
        return Fail(io, kExitFailure,
                    db + ": " + std::to_string(broken) + (broken == 1 ? " entry" : " entries") +
                        " could not be read (see 'quarnel-cli verify')");
    }
    return kExitOk;
}

} // namespace

// UTF-8 unless asked otherwise, whatever the locale: the CSV is a file format.
const Command kDumpCommand{
    .name = "dump",
    .summary = "write a database as CSV",
    .description = "Writes the database as the CSV that build reads, on standard output: a header row, then one row "
                   "per index entry in index order, with dotted addresses. Texts are written byte for byte (quoted "
                   "where CSV needs it), control characters included, so that build --allow-control-characters reads "
                   "them back. An entry that cannot be read is left out and named on standard error (the first 1000, "
                   "then a count), and the exit status is then 1.",
    .opensDatabase = true,
    .encoding = EncodingDefault::Utf8,
    .positionalError = "dump takes no arguments besides its options",
    .execute = Execute,
};

} // namespace quarnel::cli
