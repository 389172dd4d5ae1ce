// quarnel-cli build: a database from a CSV of ranges.
#include "command.h"
#include "csv_reader.h"
#include "db_builder.h"
#include "options.h"

#include <fstream>
#include <ostream>

namespace quarnel::cli {

int ExecuteBuild(const Args& args, CommandIo& io) {
    using namespace quarnel::builder;
    std::string error;
    auto parsed = ParseArgs(args, {{"from-encoding", true}, {"replace", false}}, &error);
    if (!parsed) {
        return Fail(io, kExitUsage, error);
    }
    CsvReadOptions options;
    const std::string encoding = parsed->Get("from-encoding", "utf-8");
    if (encoding == "gbk" || encoding == "GBK" || encoding == "cp936") {
        options.encoding = TextEncoding::Gbk;
    } else if (encoding == "utf-8" || encoding == "utf8" || encoding == "UTF-8") {
        options.encoding = TextEncoding::Utf8;
    } else {
        return Fail(io, kExitUsage, "unknown encoding '" + encoding + "' (use utf-8 or gbk)");
    }
    options.replace = parsed->Has("replace");
    if (parsed->positionals.size() != 2) {
        return Fail(io, kExitUsage, "build needs INPUT.csv and OUTPUT (try 'quarnel-cli build --help')");
    }
    const std::string& input = parsed->positionals[0];
    const std::string& output = parsed->positionals[1];

    std::ifstream file;
    std::istream* in = &io.in;
    if (input != "-") {
        file.open(input, std::ios::binary);
        if (!file) {
            return Fail(io, kExitFailure, "cannot open '" + input + "'");
        }
        in = &file;
    }
    std::vector<BuildRange> ranges;
    std::size_t replaced = 0;
    CsvProblem csvProblem;
    if (!ReadRangesCsv(*in, options, &ranges, &replaced, &csvProblem)) {
        return Fail(io, kExitFailure, input + ":" + std::to_string(csvProblem.line) + ": " + DescribeProblem(csvProblem));
    }
    std::vector<std::uint8_t> bytes;
    BuildProblem problem;
    BuildStats stats;
    if (!LayoutDatabase(std::move(ranges), BuildOptions{}, &bytes, &problem, &stats)) {
        const std::string where = problem.line ? input + ":" + std::to_string(problem.line) + ": " : input + ": ";
        return Fail(io, kExitFailure, where + DescribeProblem(problem));
    }
    if (!WriteFileAtomically(output, bytes, &problem)) {
        return Fail(io, kExitFailure, DescribeProblem(problem));
    }
    if (replaced) {
        io.err << "quarnel-cli: " << input << ": " << replaced
               << " character(s) that code page 936 lacks were replaced by '?'\n";
    }
    io.out << output << ": " << stats.ranges << " ranges, " << bytes.size() << " bytes (" << stats.inlineSize
           << " with every string inline)\n";
    return kExitOk;
}

} // namespace quarnel::cli
