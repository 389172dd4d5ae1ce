// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli build: a database from a CSV of ranges or from an MMDB file.
#include "command.h"
#include "csv_reader.h"
#include "db_builder.h"
#include "file_identity.h"
#include "mmdb_import.h"
#include "output_file.h"
#include "system_error.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace quarnel::cli {

namespace {

// Reads address ranges from one of two input formats, lays them out as a database in memory and
// writes it in one step at the end. Execute goes from cheap checks to costly work: options, output
// name, input, layout, file. Both formats fill the same vector of ranges and meet at
// LayoutDatabase. Problems with rows and with ranges are gathered in one list and told together,
// and for MMDB input a second vector turns a problem's line into the addresses of its range. Until
// the final write, OUTPUT is not touched.
constexpr const char* kCsvEncodings[] = {"utf-8", "gbk"};
// Execute compares the choice with "mmdb" and treats any other value as CSV, so a format added
// here would be read as CSV until that test changes.
constexpr const char* kInputFormats[] = {"csv", "mmdb"};

// The defaults told here are applied in Execute through value_or ("csv" and Encoding::Utf8), so
// the two places have to agree. The names are looked up as strings, and both spellings of the
// replace option are tested wherever it counts, for CSV and for MMDB.
constexpr OptionDecl kOptions[] = {
    {
        .name = "input-format",
        .valueName = "FORMAT",
        .kind = ValueKind::Choice,
        .help = "what INPUT is: a CSV of ranges, or an MMDB file",
        .defaultText = "csv",
        .choices = kInputFormats,
    },
    {
        .name = "from-encoding",
        .valueName = "ENCODING",
        .kind = ValueKind::Encoding,
        .help = "the encoding of the CSV's texts",
        .defaultText = "utf-8",
        .choices = kCsvEncodings,
    },
    {
        .name = "country-field",
        .valueName = "PATH",
        .kind = ValueKind::Text,
        .help = "with --input-format mmdb: the path of the country text in a network's data, map keys and array "
                "indexes joined by dots (country.names.zh-CN, subdivisions.0.names.zh-CN); a network without a "
                "string there is left out",
    },
    {
        .name = "area-field",
        .valueName = "PATH",
        .kind = ValueKind::Text,
        .help = "with --input-format mmdb: the path of the area text; \"\" where a network has no string there",
        .defaultText = "no area",
    },
    {
        .name = "replace-unmappable",
        .kind = ValueKind::None,
        .help = "write '?' for a character that code page 936 lacks, and count them, instead of failing",
    },
    {
        .name = "replace",
        .kind = ValueKind::None,
        .help = "the older name of --replace-unmappable",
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

// Execute and CheckFormatOptions take INPUT as positionals[0]; OUTPUT is positionals[1].
constexpr PositionalDecl kPositionals[] = {
    {
        .name = "INPUT",
        .kind = ValueKind::File,
        .help = "a CSV of rows start,end,country[,area] (addresses dotted or decimal; a header row is allowed; '-': "
                "standard input), or an MMDB file",
    },
    {
        .name = "OUTPUT",
        .kind = ValueKind::File,
        .help = "the database written; replaced whole only when the build succeeds (a symbolic link is followed and "
                "stays)",
    },
};

// The options that only one input format takes; the paths of an MMDB import.
int CheckFormatOptions(const Invocation& invocation, CommandIo& io, bool mmdbInput, mmdb::ImportOptions* import) {
    // For CSV only the two field options are refused, and *import keeps its defaults. The replace
    // options apply to both formats, so neither branch refuses them.
    if (!mmdbInput) {
        for (const char* name : {"country-field", "area-field"}) {
            if (invocation.Has(name)) {
                return Fail(io, kExitUsage, "option '--" + std::string(name) + "' is for --input-format mmdb");
            }
        }
        return kExitOk;
    }
    if (invocation.Has("from-encoding")) {
        return Fail(io, kExitUsage, "option '--from-encoding' is for a CSV: an MMDB file's texts are UTF-8");
    }
    // Only the country path is required. Without --area-field the loop below skips that name and
    // import->area stays as constructed.
    if (!invocation.Has("country-field")) {
        return Fail(io, kExitUsage, "--input-format mmdb needs --country-field PATH (such as country.names.zh-CN)");
    }
    if (invocation.positionals[0] == "-") {
        return Fail(io, kExitUsage, "an MMDB file is read by its name: '-' is none");
    }
    for (const char* name : {"country-field", "area-field"}) {
        const auto text = invocation.Get<std::string>(name);
        // Each path is parsed straight into its own member of *import. After a failed parse the
        // caller returns at once, so a partly filled import is not used.
        if (text &&
            !mmdb::ParseFieldPath(*text, std::string(name) == "country-field" ? &import->country : &import->area)) {
            return Fail(io, kExitUsage,
                        "option '--" + std::string(name) + "' needs a path of names joined by dots, got '" + *text +
                            "'");
        }
    }
    import->replaceUnmappable = invocation.Has("replace-unmappable") || invocation.Has("replace");
    return kExitOk;
}

// The ranges of an MMDB file's IPv4 part; *where names each range for the builder's
// messages, by its addresses.
int ReadMmdb(const std::string& input, const mmdb::ImportOptions& options, const std::string& countryField,
             CommandIo& io, std::vector<builder::BuildRange>* ranges, std::vector<std::string>* where,
             std::size_t* replaced) {
    mmdb::ImportStats stats;
    mmdb::ImportProblem problem;
    // On failure *where and *replaced are left alone; the caller returns the status before using
    // either.
    if (!mmdb::ReadMmdbRanges(input, options, ranges, &stats, &problem)) {
        return Fail(io, kExitFailure, input + ": " + mmdb::DescribeProblem(problem));
    }
    // One name is added for each range, in the order of *ranges, so that line n finds its name at
    // index n - 1. This has to happen before the layout, because Execute moves the ranges into it.
    for (const auto& r : *ranges) {
        char first[16];
        char last[16];
        FormatAddress(r.start, first);
        FormatAddress(r.end, last);
        where->push_back("range " + std::string(first) + "-" + last);
    }
    // Networks left out are told as a notice and are no failure: the import goes on with the rest.
    if (stats.withoutCountry) {
        Tell(io, input + ": " + std::to_string(stats.withoutCountry) + " of " + std::to_string(stats.networks) +
                     " network(s) have no string at '" + countryField + "' and were left out");
    }
    *replaced = stats.replaced;
    return kExitOk;
}

// Returns the usage status for options that do not fit the format, and the failure status for
// problems with the files, the rows or the ranges.
int Execute(const Invocation& invocation, CommandIo& io) {
    using namespace quarnel::builder;

    const bool mmdbInput = invocation.Get<std::string>("input-format").value_or("csv") == "mmdb";
    mmdb::ImportOptions import;
    if (const int status = CheckFormatOptions(invocation, io, mmdbInput, &import); status != kExitOk) {
        return status;
    }
    // These options reach only the CSV reader; an MMDB import takes its replace setting from
    // CheckFormatOptions.
    CsvReadOptions options;
    options.encoding = invocation.Get<Encoding>("from-encoding").value_or(Encoding::Utf8);
    options.replace = invocation.Has("replace-unmappable") || invocation.Has("replace");
    const std::string& input = invocation.positionals[0];
    const std::string& output = invocation.positionals[1];

    // OUTPUT is checked before the input is read: a name that cannot be written costs no build.
    std::vector<InputFile> readFiles{
        {input == "-" ? IdentityOfStandardStream(StandardStream::Input) : IdentityOfPath(std::filesystem::path(input)),
         input == "-" ? std::string("the standard input") : "the input '" + input + "'"}};
    std::string target;
    BuildProblem problem;
    // WriteFileAtomically makes the same check again just before writing, so a change to OUTPUT
    // during a long build is judged too.
    if (!CheckOutputFile(output, readFiles, &target, &problem)) {
        return Fail(io, kExitFailure, DescribeProblem(problem));
    }

    LineProblems problems(kProblemsListed); // every problem, in line order up to a bound
    std::vector<BuildRange> ranges;
    std::size_t replaced = 0;
    std::vector<std::string> mmdbRanges; // an MMDB range's name, by its line
    // Declared out here because in may point to it: the stream has to outlive the branch that
    // opens it, until ReadRangesCsv is done.
    std::ifstream file;
    std::istream* in = &io.in;
    if (mmdbInput) {
        if (const int status = ReadMmdb(input, import, invocation.Get<std::string>("country-field").value_or(""), io,
                                        &ranges, &mmdbRanges, &replaced);
            status != kExitOk) {
            return status;
        }
    } else if (input != "-") {
        std::error_code ec;
        // On Linux a folder can be opened for reading and only the reads then fail. Asking first
        // gives a plain "is a directory" reason instead of a CSV without rows.
        if (std::filesystem::is_directory(input, ec)) {
            return Fail(io, kExitFailure, "cannot open '" + input + "': " + SystemErrorText(EISDIR));
        }
        // Opening a stream need not set errno on failure; clearing it keeps an older, unrelated
        // error out of the message.
        errno = 0;
        // Binary mode keeps the bytes as they are, with no translation of line ends on Windows, so
        // the CSV reader sees the file's own CR and LF.
        file.open(input, std::ios::binary);
        if (!file) {
            return Fail(io, kExitFailure, "cannot open '" + input + "': " + SystemErrorText(errno));
        }
        in = &file;
    }
    // Stays true for MMDB input, whose failures have already returned, so that input always goes
    // on to the layout.
    bool csvOk = true;
    if (!mmdbInput) {
        CsvProblem csvProblem;
        // The callback puts each row's problem in the shared list under its line, where the range
        // problems found later join it.
        csvOk = ReadRangesCsv(*in, options, &ranges, &replaced, &csvProblem,
                              [&](const CsvProblem& p) { problems.Add(p.line, DescribeProblem(p)); });
    }
    BuildOptions buildOptions;
    buildOptions.allowControlCharacters = invocation.Has("allow-control-characters");
    auto addBuildProblem = [&](const BuildProblem& p) {
        // No range to write is no news after rows that were left out.
        if (p.error != BuildError::NoRanges || csvOk) {
            // A file whose only row is malformed leaves no ranges: the row's own problem is
            // listed, and a second message about having no ranges is dropped. With csvOk true, the
            // same error is listed.
            problems.Add(p.line, DescribeProblem(p));
        }
    };
    std::vector<std::uint8_t> bytes;
    BuildStats stats;
    bool built = false;
    if (csvOk) {
        // The ranges are moved from here and must not be used afterwards; the messages below rely
        // on mmdbRanges and the line numbers instead.
        built = LayoutDatabase(std::move(ranges), buildOptions, &bytes, &problem, &stats, addBuildProblem);
    } else {
        // built stays false on this path, so a CSV with a bad row ends in the report below even if
        // its other rows pass.
        CheckRanges(&ranges, buildOptions, &problem, addBuildProblem); // the rows read are checked too
    }
    if (!built) {
        if (problems.Count() == 0) { // the layout's own failure: the database would be too large
            problems.Add(problem.line, DescribeProblem(problem));
        }
        // First() yields the listed problems, at most kProblemsListed, while Count() includes
        // those past the bound.
        for (const auto& [line, message] : problems.First()) {
            std::string text = input;
            if (line && mmdbInput) {
                // Lines count from 1 and the vector from 0. A line past the end falls back to "a
                // range" instead of reading outside the vector.
                text += ": " + (line <= mmdbRanges.size() ? mmdbRanges[line - 1] : std::string("a range"));
            } else if (line) {
                text += ":" + std::to_string(line);
            }
            text += ": ";
            text += message;
            // Fail is used here for its message only; its status is dropped so that the loop goes
            // on, and the failure status is returned once at the end.
            Fail(io, kExitFailure, text);
        }
        // With 23 problems, 20 are listed, this line tells of 3 more, and the next one gives the
        // total of 23. A single problem gets neither line.
        if (problems.Count() > kProblemsListed) {
            Fail(io, kExitFailure,
                 input + ": and " + std::to_string(problems.Count() - kProblemsListed) + " more problems");
        }
        if (problems.Count() > 1) {
            Fail(io, kExitFailure, output + ": not written (" + std::to_string(problems.Count()) + " problems)");
        }
        return kExitFailure;
    }
    // The write gets the same readFiles as the early check, with the input's identity as it was
    // before reading, so OUTPUT is still refused if it has become the input since.
    if (!WriteFileAtomically(output, bytes, &problem, readFiles)) {
        return Fail(io, kExitFailure, DescribeProblem(problem));
    }
    // Told only after the write has succeeded, so a failed build does not report replacements in a
    // database that does not exist.
    if (replaced) {
        Tell(io,
             input + ": " + std::to_string(replaced) + " character(s) that code page 936 lacks were replaced by '?'");
    }
    // Sets the real size beside the size with every string inline, which shows what sharing
    // repeated texts saved. The count is of ranges as laid out, so for an MMDB file it can be
    // below its number of networks.
    io.out << ShownName(output) << ": " << stats.ranges << (stats.ranges == 1 ? " range, " : " ranges, ")
           << bytes.size() << " bytes (" << stats.inlineSize << " with every string inline)\n";
    return kExitOk;
}

} // namespace

// The number 20 in the description repeats kProblemsListed by hand; changing one means changing
// the other. opensDatabase is not set, as the command makes a database and reads none.
const Command kBuildCommand{
    .name = "build",
    .summary = "build a database from a CSV of ranges or from an MMDB file",
    .description = "Builds a database from a CSV of address ranges, or from an MMDB file (--input-format mmdb): the "
                   "ranges are sorted and checked (no overlaps), the texts converted to code page 936 and shared "
                   "where they repeat. Every problem of a CSV is told with its line, in line order (the first 20, "
                   "then a count), and then nothing is written. Of an MMDB file it reads the IPv4 networks (all of an "
                   "IPv4 file; of an IPv6 file ::/96, not the places that alias it), takes each network's texts at "
                   "--country-field and --area-field, and joins neighbouring networks with the same texts into one "
                   "range; addresses in no network answer nothing. The "
                   "output is written to a new file in OUTPUT's folder and renamed over OUTPUT only when everything "
                   "succeeded: OUTPUT then holds the whole new database, with the old file's permissions (and owner, "
                   "where allowed); other hard links to the old file keep the old content. A symbolic link as OUTPUT "
                   "is followed and stays a link. OUTPUT may not be '-', the input itself (by any path), or an "
                   "existing name that is not a regular file.",
    .options = kOptions,
    .positionals = kPositionals,
    .positionalError = "build needs INPUT and OUTPUT (try 'quarnel-cli build --help')",
    .execute = Execute,
};

} // namespace quarnel::cli
