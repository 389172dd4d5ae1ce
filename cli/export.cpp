// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli export: the database as a file for the tools of another format (MMDB).
#include "command.h"
#include "database.h"
#include "db_builder.h"
#include "file_identity.h"
#include "mmdb_export.h"
#include "output_file.h"

#include <chrono>
#include <filesystem>
#include <ostream>

namespace quarnel::cli {
namespace {

constexpr const char* kFormats[] = {"mmdb"};

constexpr OptionDecl kOptions[] = {
    {
        .name = "format",
        .valueName = "FORMAT",
        .kind = ValueKind::Choice,
        .help = "the format written (mmdb is the only one for now)",
        .defaultText = "mmdb",
        .choices = kFormats,
    },
    {
        .name = "replace",
        .kind = ValueKind::None,
        .help = "overwrite OUTPUT when it exists",
    },
};

constexpr PositionalDecl kPositionals[] = {
    {
        .name = "OUTPUT",
        .kind = ValueKind::File,
        .help = "the file written, as build writes: to a new file beside it, renamed over it only when the export "
                "succeeded (a symbolic link is followed and stays); never the database read",
    },
};

// The database file's modification time as Unix time, which the file records as when it
// was built, so that the same database gives the same bytes; 0 when it cannot be read.
std::uint64_t ModificationTime(const std::string& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return 0;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(time).time_since_epoch());
    return seconds.count() > 0 ? static_cast<std::uint64_t>(seconds.count()) : 0;
}

int Execute(const Invocation& invocation, CommandIo& io) {
    const std::string& output = invocation.positionals[0];
    const std::string& db = invocation.database->file;
    // OUTPUT is checked as build checks it, before the database is read: never '-', a
    // folder or a device, and never the database itself by any path.
    const std::vector<builder::InputFile> readFiles{{IdentityOfPath(db), "the database '" + db + "'"}};
    std::string target;
    builder::BuildProblem problem;
    if (!builder::CheckOutputFile(output, readFiles, &target, &problem)) {
        return Fail(io, kExitFailure, builder::DescribeProblem(problem));
    }
    std::error_code ec;
    if (!invocation.Has("replace") && std::filesystem::exists(target, ec)) {
        return Fail(io, kExitFailure, "'" + output + "' exists (give --replace to overwrite it)");
    }
    int status = 0;
    CIpLocator locator;
    if (!OpenDatabase(invocation, io, locator, &status)) {
        return status;
    }
    mmdb::ExportOptions options;
    options.buildEpoch = ModificationTime(db);
    std::vector<std::uint8_t> bytes;
    mmdb::WriteError error = mmdb::WriteError::None;
    mmdb::ExportStats stats;
    if (!mmdb::ExportMmdb(locator, options, &bytes, &error, &stats)) {
        return Fail(io, kExitFailure, db + ": " + mmdb::WriteErrorText(error));
    }
    locator.Close();
    if (!builder::WriteFileAtomically(output, bytes, &problem, readFiles)) {
        return Fail(io, kExitFailure, builder::DescribeProblem(problem));
    }
    io.out << ShownName(output) << ": " << stats.tree.networks << " networks in " << stats.ranges << " ranges ("
           << stats.maps << " data maps), record size " << stats.tree.recordSize << ", " << bytes.size() << " bytes\n";
    return kExitOk; // a failed write is told by RunCli
}

} // namespace

const Command kExportCommand{
    .name = "export",
    .summary = "write the database as an MMDB file",
    .description =
        "Writes the database as an MMDB file (ip_version 4) for the tools that read that format. Every range of "
        "addresses that a lookup answers becomes the fewest networks that cover it, whose data is the map "
        "{\"country\": {\"names\": {\"zh-CN\": COUNTRY}}, \"area\": AREA, \"location\": TEXT}, the texts of lookup "
        "--json; addresses that a lookup does not answer are in no network. The same database gives the same bytes. "
        "OUTPUT is written as build writes it; an existing OUTPUT is replaced only with --replace, and the database "
        "read never.",
    .opensDatabase = true,
    .options = kOptions,
    .positionals = kPositionals,
    .positionalError = "export needs OUTPUT (try 'quarnel-cli export --help')",
    .execute = Execute,
};

} // namespace quarnel::cli
