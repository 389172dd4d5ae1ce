// quarnel-cli verify: checks everything the reader relies on and lists each problem.
#include "command.h"
#include "db_inspector.h"
#include "ip_locator.h"
#include "options.h"

#include <ostream>

namespace quarnel::cli {

int ExecuteVerify(const Args& args, CommandIo& io) {
    using namespace quarnel::builder;
    std::string error;
    auto parsed = ParseArgs(args, {{"db", true}}, &error);
    if (!parsed) {
        return Fail(io, kExitUsage, error);
    }
    if (!parsed->positionals.empty()) {
        return Fail(io, kExitUsage, "verify takes no arguments besides its options");
    }
    const std::string db = DatabaseOption(*parsed);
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
        return Fail(io, kExitFailure, CannotOpenDatabase(db, reason));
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

} // namespace quarnel::cli
