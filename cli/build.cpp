// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli build: a database from a CSV of ranges.
#include "command.h"
#include "csv_reader.h"
#include "db_builder.h"
#include "file_identity.h"
#include "output_file.h"
#include "system_error.h"

#include <cerrno>
#include <filesystem>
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
    {
        .name = "allow-control-characters",
        .kind = ValueKind::None,
        .help = "let texts hold control characters (bytes 0x01 to 0x1F and 0x7F other than CR and LF, which no text "
                "may hold)",
        .defaultText = "such texts are refused",
    },
};

// The problems told before the rest are only counted.
constexpr std::size_t kProblemsListed = 20;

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
        .help = "the database written; replaced whole only when the build succeeds (a symbolic link is followed and "
                "stays)",
    },
};

int Execute(const Invocation& invocation, CommandIo& io) {
    using namespace quarnel::builder;

    CsvReadOptions options;
    options.encoding = invocation.Get<Encoding>("from-encoding").value_or(Encoding::Utf8);
    options.replace = invocation.Has("replace");
    const std::string& input = invocation.positionals[0];
    const std::string& output = invocation.positionals[1];

    // OUTPUT is checked before the input is read: a name that cannot be written costs no build.
    std::vector<InputFile> readFiles{
        {input == "-" ? IdentityOfStandardStream(StandardStream::Input) : IdentityOfPath(std::filesystem::path(input)),
         input == "-" ? std::string("the standard input") : "the input '" + input + "'"}};
    std::string target;
    BuildProblem problem;
    if (!CheckOutputFile(output, readFiles, &target, &problem)) {
        return Fail(io, kExitFailure, DescribeProblem(problem));
    }

    std::ifstream file;
    std::istream* in = &io.in;
    if (input != "-") {
        std::error_code ec;
        if (std::filesystem::is_directory(input, ec)) {
            return Fail(io, kExitFailure, "cannot open '" + input + "': " + SystemErrorText(EISDIR));
        }
        errno = 0;
        file.open(input, std::ios::binary);
        if (!file) {
            return Fail(io, kExitFailure, "cannot open '" + input + "': " + SystemErrorText(errno));
        }
        in = &file;
    }
    // Every problem of the input, the CSV's and the ranges', in line order up to a bound.
    LineProblems problems(kProblemsListed);
    std::vector<BuildRange> ranges;
    std::size_t replaced = 0;
    CsvProblem csvProblem;
    const bool csvOk = ReadRangesCsv(*in, options, &ranges, &replaced, &csvProblem,
                                     [&](const CsvProblem& p) { problems.Add(p.line, DescribeProblem(p)); });
    BuildOptions buildOptions;
    buildOptions.allowControlCharacters = invocation.Has("allow-control-characters");
    auto addBuildProblem = [&](const BuildProblem& p) {
        // No range to write is no news after rows that were left out.
        if (p.error != BuildError::NoRanges || csvOk) {
            problems.Add(p.line, DescribeProblem(p));
        }
    };
    std::vector<std::uint8_t> bytes;
    BuildStats stats;
    bool built = false;
    if (csvOk) {
        built = LayoutDatabase(std::move(ranges), buildOptions, &bytes, &problem, &stats, addBuildProblem);
    } else {
        CheckRanges(&ranges, buildOptions, &problem, addBuildProblem); // the rows read are checked too
    }
    if (!built) {
        if (problems.Count() == 0) { // the layout's own failure: the database would be too large
            problems.Add(problem.line, DescribeProblem(problem));
        }
        for (const auto& [line, message] : problems.First()) {
            std::string text = input;
            if (line) {
                text += ":" + std::to_string(line);
            }
            text += ": ";
            text += message;
            Fail(io, kExitFailure, text);
        }
        if (problems.Count() > kProblemsListed) {
            Fail(io, kExitFailure,
                 input + ": and " + std::to_string(problems.Count() - kProblemsListed) + " more problems");
        }
        if (problems.Count() > 1) {
            Fail(io, kExitFailure, output + ": not written (" + std::to_string(problems.Count()) + " problems)");
        }
        return kExitFailure;
    }
    if (!WriteFileAtomically(output, bytes, &problem, readFiles)) {
        return Fail(io, kExitFailure, DescribeProblem(problem));
    }
    if (replaced) {
        io.err << "quarnel-cli: " << input << ": " << replaced
               << " character(s) that code page 936 lacks were replaced by '?'\n";
    }
    io.out << output << ": " << stats.ranges << (stats.ranges == 1 ? " range, " : " ranges, ") << bytes.size()
           << " bytes (" << stats.inlineSize << " with every string inline)\n";
    return kExitOk;
}

} // namespace

const Command kBuildCommand{
    .name = "build",
    .summary = "build a database from a CSV of ranges",
    .description = "Builds a database from a CSV of address ranges: the ranges are sorted and checked (no overlaps), "
                   "the texts converted to code page 936 and shared where they repeat. Every problem of the input is "
                   "told with its line, in line order (the first 20, then a count), and then nothing is written. The "
                   "output is written to a new file in OUTPUT's folder and renamed over OUTPUT only when everything "
                   "succeeded: OUTPUT then holds the whole new database, with the old file's permissions (and owner, "
                   "where allowed); other hard links to the old file keep the old content. A symbolic link as OUTPUT "
                   "is followed and stays a link. OUTPUT may not be '-', the input itself (by any path), or an "
                   "existing name that is not a regular file.",
    .options = kOptions,
    .positionals = kPositionals,
    .positionalError = "build needs INPUT.csv and OUTPUT (try 'quarnel-cli build --help')",
    .execute = Execute,
};

} // namespace quarnel::cli
