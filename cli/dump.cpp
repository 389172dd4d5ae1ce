// quarnel-cli dump: the database as the CSV that build reads, one row per index entry.
#include "command.h"
#include "csv_reader.h"
#include "db_inspector.h"
#include "ip_locator.h"
#include "options.h"

#include <ostream>

namespace quarnel::cli {

int ExecuteDump(const Args& args, CommandIo& io) {
    using namespace quarnel::builder;
    std::string error;
    auto parsed = ParseArgs(args, {{"db", true}, {"encoding", true}}, &error);
    if (!parsed) {
        return Fail(io, kExitUsage, error);
    }
    // UTF-8 unless asked otherwise, whatever the locale: the CSV is a file format.
    const auto chosen = EncodingOption(*parsed, io, &error, Encoding::Utf8);
    if (!chosen) {
        return Fail(io, kExitUsage, error);
    }
    const Encoding encoding = *chosen;
    if (!parsed->positionals.empty()) {
        return Fail(io, kExitUsage, "dump takes no arguments besides its options");
    }
    const std::string db = DatabaseOption(*parsed);
    CIpLocator locator;
    if (int status = 0; !OpenDatabase(*parsed, io, locator, &status)) {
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
    for (std::uint32_t i = 0; i < inspector.EntryCount(); ++i) {
        switch (inspector.Decode(i, &texts, &problem)) {
        case EntryState::Ok:
            FormatAddress(texts.start, start);
            FormatAddress(texts.end, end);
            io.out << start << ',' << end << ',' << CsvField(EncodeText(texts.country, encoding));
            if (!texts.area.empty()) {
                io.out << ',' << CsvField(EncodeText(texts.area, encoding));
            }
            io.out << '\n';
            break;
        case EntryState::NoLocation:
            break; // a lookup of it fails, as one in a gap does: no row keeps that answer
        case EntryState::Broken:
            ++broken;
            io.err << "quarnel-cli: " << db << ": " << DescribeProblem(problem) << " (entry left out)\n";
            break;
        }
    }
    if (broken) {
        return Fail(io, kExitFailure,
                    db + ": " + std::to_string(broken) + " entries could not be read (see 'quarnel-cli verify')");
    }
    return kExitOk;
}

} // namespace quarnel::cli
