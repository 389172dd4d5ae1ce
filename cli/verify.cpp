// quarnel-cli verify: checks everything the reader relies on and lists each problem.
#include "command.h"
#include "db_inspector.h"
#include "ip_locator.h"
#include "options.h"

#include <ostream>

namespace quarnel::cli {

namespace {

int Execute(const Invocation& invocation, CommandIo& io) {
    using namespace quarnel::builder;
    const std::string db = invocation.database->file;
    CIpLocator locator;
    const bool opened = locator.Open(db.c_str()) != 0;
    const LocatorError reason = locator.GetLastError();
    std::vector<DbProblem> problems;
    std::uint32_t entries = 0;
    if (opened) {
        DbInspector inspector(locator.GetView(), locator.GetViewSize());
        inspector.Verify(&problems);
        entries = inspector.EntryCount();
    } else if (reason == LocatorError::Empty) {
        problems.push_back(DbProblem{DbIssue::HeaderTruncated, kNoEntry, 0, "0 bytes"});
    } else if (reason == LocatorError::TooSmall || reason == LocatorError::IndexWrapped ||
               reason == LocatorError::IndexOutside) {
        // The file is there but its header is unusable: say where, from the bytes.
        if (locator.GetView()) {
            DbInspector inspector(locator.GetView(), locator.GetViewSize());
            inspector.Verify(&problems);
        }
        if (problems.empty()) {
            const DbIssue issue = reason == LocatorError::TooSmall       ? DbIssue::HeaderTruncated
                                  : reason == LocatorError::IndexWrapped ? DbIssue::IndexWrapped
                                                                         : DbIssue::IndexOutside;
            problems.push_back(DbProblem{issue, kNoEntry, 0, ""});
        }
    } else {
        return Fail(io, kExitFailure, CannotOpenDatabase(*invocation.database, reason));
    }
    for (const auto& p : problems) {
        io.out << db << ": " << DescribeProblem(p) << '\n';
    }
    if (!problems.empty()) {
        io.out << db << ": " << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " found\n";
        return kExitFailure;
    }
    io.out << db << ": clean, " << entries << " entries, " << locator.GetViewSize() << " bytes\n";
    return kExitOk;
}

} // namespace

const Command kVerifyCommand{
    "verify",
    "check everything the reader relies on",
    "Checks everything the reader relies on: the header, the index inside the file, ascending starts, each "
    "record's end not below its start and below the next start, and every offset and string inside the file and "
    "NUL-terminated. It lists each problem on standard output with its entry number and file offset, and exits 1 "
    "when it found any.",
    true,
    EncodingDefault::None,
    {},
    {},
    "verify takes no arguments besides its options",
    Execute,
};

} // namespace quarnel::cli
