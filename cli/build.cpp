// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli build: a database from a CSV of ranges.
#include "command.h"
#include "csv_reader.h"
#include "db_builder.h"
#include "mmdb_import.h"
#include "options.h"

#include <fstream>
#include <ostream>

namespace quarnel::cli {

namespace {

constexpr const char* kCsvEncodings[] = {"utf-8", "gbk"};
constexpr const char* kInputFormats[] = {"csv", "mmdb"};

constexpr OptionDecl kOptions[] = {
    {"input-format", "FORMAT", ValueKind::Choice, "what INPUT is: a CSV of ranges, or an MMDB file", "csv",
     kInputFormats},
    {"from-encoding", "ENCODING", ValueKind::Encoding, "the encoding of the CSV's texts", "utf-8", kCsvEncodings},
    {"country-field", "PATH", ValueKind::Text,
     "with --input-format mmdb: the path of the country text in a network's data, map keys and array indexes "
     "joined by dots (country.names.zh-CN, subdivisions.0.names.zh-CN); a network without a string there is left "
     "out",
     nullptr},
    {"area-field", "PATH", ValueKind::Text,
     "with --input-format mmdb: the path of the area text; \"\" where a network has no string there", "no area"},
    {"replace-unmappable", nullptr, ValueKind::None,
     "write '?' for a character that code page 936 lacks, and count them, instead of failing", nullptr},
    {"replace", nullptr, ValueKind::None, "the older name of --replace-unmappable", nullptr},
};

constexpr PositionalDecl kPositionals[] = {
    {"INPUT", ValueKind::File,
     "a CSV of rows start,end,country[,area] (addresses dotted or decimal; a header row is allowed; '-': standard "
     "input), or an MMDB file"},
    {"OUTPUT", ValueKind::File, "the database written; replaced whole only when the build succeeds"},
};

// Where a range came from, for the builder's messages: a CSV's line, or the range of
// networks an MMDB file gave it.
std::string Where(const std::string& input, std::size_t line, const std::vector<std::string>& mmdbRanges) {
    if (line == 0) {
        return input + ": ";
    }
    if (!mmdbRanges.empty()) {
        return input + ": " + (line <= mmdbRanges.size() ? mmdbRanges[line - 1] : "") + ": ";
    }
    return input + ":" + std::to_string(line) + ": ";
}

// The ranges of an MMDB file's IPv4 part, by the paths given.
int ReadMmdb(const Invocation& invocation, CommandIo& io, std::vector<builder::BuildRange>* ranges,
             std::vector<std::string>* where, std::size_t* replaced) {
    const std::string& input = invocation.positionals[0];
    if (invocation.Has("from-encoding")) {
        return Fail(io, kExitUsage, "option '--from-encoding' is for a CSV: an MMDB file's texts are UTF-8");
    }
    if (!invocation.Has("country-field")) {
        return Fail(io, kExitUsage, "--input-format mmdb needs --country-field PATH (such as country.names.zh-CN)");
    }
    mmdb::ImportOptions options;
    for (const char* name : {"country-field", "area-field"}) {
        if (!invocation.Has(name)) {
            continue;
        }
        const std::string text = invocation.Get(name, "");
        if (!mmdb::ParseFieldPath(text, std::string(name) == "country-field" ? &options.country : &options.area)) {
            return Fail(io, kExitUsage,
                        "option '--" + std::string(name) + "' needs a path of names joined by dots, got '" + text +
                            "'");
        }
    }
    options.replaceUnmappable = invocation.Has("replace-unmappable") || invocation.Has("replace");
    mmdb::ImportStats stats;
    mmdb::ImportProblem problem;
    if (!mmdb::ReadMmdbRanges(input, options, ranges, &stats, &problem)) {
        return Fail(io, kExitFailure, input + ": " + mmdb::DescribeProblem(problem));
    }
    for (const auto& r : *ranges) {
        char first[16];
        char last[16];
        FormatAddress(r.start, first);
        FormatAddress(r.end, last);
        where->push_back("range " + std::string(first) + "-" + last);
    }
    if (stats.withoutCountry) {
        io.err << "quarnel-cli: " << input << ": " << stats.withoutCountry << " of " << stats.networks
               << " network(s) have no string at '" << invocation.Get("country-field", "") << "' and were left out\n";
    }
    *replaced = stats.replaced;
    return kExitOk;
}

int ReadCsv(const Invocation& invocation, CommandIo& io, std::vector<builder::BuildRange>* ranges,
            std::size_t* replaced) {
    using namespace quarnel::builder;
    const std::string& input = invocation.positionals[0];
    for (const char* name : {"country-field", "area-field"}) {
        if (invocation.Has(name)) {
            return Fail(io, kExitUsage, "option '--" + std::string(name) + "' is for --input-format mmdb");
        }
    }
    CsvReadOptions options;
    options.encoding = invocation.Get("from-encoding", "utf-8") == "gbk" ? TextEncoding::Gbk : TextEncoding::Utf8;
    options.replace = invocation.Has("replace-unmappable") || invocation.Has("replace");
    std::ifstream file;
    std::istream* in = &io.in;
    if (input != "-") {
        file.open(input, std::ios::binary);
        if (!file) {
            return Fail(io, kExitFailure, "cannot open '" + input + "'");
        }
        in = &file;
    }
    CsvProblem csvProblem;
    if (!ReadRangesCsv(*in, options, ranges, replaced, &csvProblem)) {
        return Fail(io, kExitFailure,
                    input + ":" + std::to_string(csvProblem.line) + ": " + DescribeProblem(csvProblem));
    }
    return kExitOk;
}

int Execute(const Invocation& invocation, CommandIo& io) {
    using namespace quarnel::builder;
    const std::string& input = invocation.positionals[0];
    const std::string& output = invocation.positionals[1];
    std::vector<BuildRange> ranges;
    std::vector<std::string> mmdbRanges;
    std::size_t replaced = 0;
    const bool mmdb = invocation.Get("input-format", "csv") == "mmdb";
    if (const int status = mmdb ? ReadMmdb(invocation, io, &ranges, &mmdbRanges, &replaced)
                                : ReadCsv(invocation, io, &ranges, &replaced);
        status != kExitOk) {
        return status;
    }
    std::vector<std::uint8_t> bytes;
    BuildProblem problem;
    BuildStats stats;
    if (!LayoutDatabase(std::move(ranges), BuildOptions{}, &bytes, &problem, &stats)) {
        return Fail(io, kExitFailure, Where(input, problem.line, mmdbRanges) + DescribeProblem(problem));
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
    "build",
    "build a database from a CSV of ranges or from an MMDB file",
    "Builds a database from a CSV of address ranges, or from an MMDB file (--input-format mmdb): the ranges are "
    "sorted and checked (no overlaps), the texts converted to code page 936 and shared where they repeat. Of an "
    "MMDB file it reads the IPv4 networks (all of an IPv4 file; of an IPv6 file ::/96, not the places that alias "
    "it), takes each network's texts at --country-field and --area-field, and joins neighbouring networks with the "
    "same texts into one range; addresses in no network answer nothing. The output is written to a temporary file "
    "and renamed over OUTPUT only when everything succeeded.",
    false,
    EncodingDefault::None,
    kOptions,
    kPositionals,
    "build needs INPUT and OUTPUT (try 'quarnel-cli build --help')",
    Execute,
};

} // namespace quarnel::cli
