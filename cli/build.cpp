// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli build: a database from a CSV of ranges.
#include "command.h"
#include "csv_reader.h"
#include "db_builder.h"

#include <fstream>
#include <ostream>

namespace quarnel::cli {

namespace {

constexpr const char* kCsvEncodings[] = {"utf-8", "gbk"};

constexpr OptionDecl kOptions[] = {
    {
        .name = "from-encoding",
        .valueName = "ENCODING",
        .kind = ValueKind::Encoding,
        .help = "the encoding of the CSV's texts",
        .defaultText = "utf-8",
        .choices = kCsvEncodings,
    },
    {
        .name = "replace",
        .kind = ValueKind::None,
        .help = "write '?' for a character that code page 936 lacks, and count them, instead of failing",
    },
};

constexpr PositionalDecl kPositionals[] = {
    {
        .name = "INPUT.csv",
        .kind = ValueKind::File,
        .help = "rows of start,end,country[,area] (addresses dotted or decimal; a header row is allowed; '-': "
                "standard input)",
    },
    {
        .name = "OUTPUT",
        .kind = ValueKind::File,
        .help = "the database written; replaced whole only when the build succeeds",
    },
};

int Execute(const Invocation& invocation, CommandIo& io) {
    using namespace quarnel::builder;

    CsvReadOptions options;
    options.encoding = invocation.Get<Encoding>("from-encoding").value_or(Encoding::Utf8);
    options.replace = invocation.Has("replace");
    const std::string& input = invocation.positionals[0];
    const std::string& output = invocation.positionals[1];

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
        return Fail(io, kExitFailure,
                    input + ":" + std::to_string(csvProblem.line) + ": " + DescribeProblem(csvProblem));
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

} // namespace

const Command kBuildCommand{
    .name = "build",
    .summary = "build a database from a CSV of ranges",
    .description = "Builds a database from a CSV of address ranges: the ranges are sorted and checked (no overlaps), "
                   "the texts converted to code page 936 and shared where they repeat. The output is written to a "
                   "temporary file and renamed over OUTPUT only when everything succeeded.",
    .options = kOptions,
    .positionals = kPositionals,
    .positionalError = "build needs INPUT.csv and OUTPUT (try 'quarnel-cli build --help')",
    .execute = Execute,
};

} // namespace quarnel::cli
