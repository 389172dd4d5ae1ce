// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The checks of a tool's output file and its atomic write (output_file.h).
#include "output_file.h"

#include "new_file.h"
#include "system_error.h"

#include <filesystem>
#include <system_error>

namespace quarnel::builder {
namespace {

namespace fs = std::filesystem;

bool Fail(BuildProblem* problem, BuildError error, std::string detail) {
    *problem = BuildProblem{error, 0, std::move(detail)};
    return false;
}

} // namespace

bool CheckOutputFile(const std::string& output, std::span<const InputFile> readFiles, std::string* target,
                     BuildProblem* problem) {
    if (output == "-") {
        return Fail(problem, BuildError::OutputIsStream, "");
    }
    if (output.empty() || fs::path(output).filename().empty()) {
        return Fail(problem, BuildError::CannotCreate, "'" + output + "': not a file name");
    }
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(output, ec);
    // A name that does not exist yet is no failure, even where ec is set for it: a first build has
    // nothing to replace.
    if (ec && link.type() != fs::file_type::not_found) {
        return Fail(problem, BuildError::CannotCreate,
                    output + ": " + SystemErrorText(ec.default_error_condition().value()));
    }
    fs::path file = output;
    if (link.type() == fs::file_type::symlink) {
        // The file the link leads to, through every link on the way.
        file = fs::canonical(output, ec);
        if (ec) {
            return Fail(problem, BuildError::OutputLinkBroken, output);
        }
    }
    const fs::file_status status = fs::status(file, ec);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        const char* what = status.type() == fs::file_type::directory ? "a folder" : "a device, FIFO or socket";
        return Fail(problem, BuildError::OutputNotRegular, output + " is " + what);
    }
    const FileIdentity id = IdentityOfPath(file);
    for (const InputFile& read : readFiles) {
        if (SameFile(id, read.identity)) {
            // The name is worded to end this sentence: for build's input it gives "x.csv is the
            // input 'x.csv'".
            return Fail(problem, BuildError::OutputIsInput, output + " is " + read.name);
        }
    }
    *target = file.string();
    return true;
}

bool WriteFileAtomically(const std::string& output, const std::vector<std::uint8_t>& bytes, BuildProblem* problem,
                         std::span<const InputFile> readFiles) {
    std::string target;
    if (!CheckOutputFile(output, readFiles, &target, problem)) {
        return false;
    }
    const fs::path path(target);
    // A rename replaces atomically only within one file system, hence the target's own folder. For
    // the bare name geo.db the folder is "." and the new file's name starts with ".geo.db.tmp-".
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    NewFile file;
    int err = 0;
    // On any return below, the destructor of file removes whatever was written but not renamed.
    switch (file.Write(folder, "." + path.filename().string() + ".tmp-", bytes, exists ? &path : nullptr, &err)) {
    case NewFileResult::Written: break;
    case NewFileResult::CannotCreate:
        return Fail(problem, BuildError::CannotCreate, folder.string() + ": " + SystemErrorText(err));
    case NewFileResult::CannotWrite:
        return Fail(problem, BuildError::CannotWrite, output + ": " + SystemErrorText(err));
    }
    if (!file.Commit(path, &err)) {
        return Fail(problem, BuildError::CannotRename, output + ": " + SystemErrorText(err));
    }
    return true;
}

} // namespace quarnel::builder
