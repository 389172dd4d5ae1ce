// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli verify: checks everything the reader relies on and lists each problem.
#include "command.h"
#include "database.h"
#include "db_inspector.h"
#include "mapped_file.h"

#include <ostream>

namespace quarnel::cli {

namespace {

// The problems listed one by one; the rest are counted. A hostile header can claim
// hundreds of millions of broken entries.
constexpr std::uint64_t kProblemsListed = 1000;

int Execute(const Invocation& invocation, CommandIo& io) {
    using namespace quarnel::builder;
    const std::string db = ShownName(invocation.database->file); // a name in lines of output
    // The file's bytes as they are, whether the reader would open them or not, so that a
    // broken header is reported where it breaks.
    MappedFile file;
    if (!file.Open(invocation.database->file.c_str()) && file.GetError() != LocatorError::Empty) {
        return Fail(io, kExitFailure, CannotOpenDatabase(*invocation.database, file.GetError()));
    }
    std::uint64_t count = 0;
    DbInspector inspector(file.Data(), file.Size()); // a file of no bytes: an empty span
    inspector.Verify([&](const DbProblem& p) {
        if (++count <= kProblemsListed) {
            io.out << db << ": " << DescribeProblem(p) << '\n';
        }
    });
    if (count > kProblemsListed) {
        io.out << db << ": and " << count - kProblemsListed << " more problems\n";
    }
    if (count) {
        io.out << db << ": " << count << (count == 1 ? " problem" : " problems") << " found\n";
        return kExitFailure;
    }
    io.out << db << ": clean, " << inspector.EntryCount() << " entries, " << file.Size() << " bytes\n";
    return kExitOk;
}

} // namespace

const Command kVerifyCommand{
    .name = "verify",
    .summary = "check everything the reader relies on",
    .description = "Checks everything the reader relies on: the header, the index inside the file, ascending starts, "
                   "each record's end not below its start and below the next start, and every offset and string "
                   "inside the file and NUL-terminated, and no text holding a control character. It lists each "
                   "problem on standard output with its entry number and file offset as it finds it (the first 1000, "
                   "then a count), and exits 1 when it found any.",
    .opensDatabase = true,
    .positionalError = "verify takes no arguments besides its options",
    .execute = Execute,
};

} // namespace quarnel::cli
