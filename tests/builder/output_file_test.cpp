// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The output of the database tools: the atomic write, the names it refuses (a stream, a
// folder, a device, a link to nothing, the input by any path), the symbolic link it
// follows, the mode and owner it keeps, and the new file it never leaves behind, not even
// when a signal ends the process.
#include "build_checks.h"
#include "db_assembler.h"
#include "new_file.h"
#include "output_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel::test;
using quarnel::builder::BuildError;
using quarnel::builder::BuildProblem;
using quarnel::builder::DescribeProblem;
using quarnel::builder::WriteFileAtomically;
namespace fs = std::filesystem;

namespace {

// Counts what stands directly in the folder. The contents of subfolders are not included, and the
// empty braces make the end iterator.
std::size_t Entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// One range is the least a database can hold; the tests here care about the file and not about its
// answers.
std::vector<std::uint8_t> SmallDb() {
    return BuildOrDie({{1, 1, kChina, ""}});
}

// Lets the bytes be compared with a file read as a string. The iterators carry the length, so NUL
// bytes inside the database don't cut it short.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(BuilderWrite, ReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto target = dir.Write("qqwry.dat", std::string_view("old"));
    const auto bytes = SmallDb();
    BuildProblem problem;
    ASSERT_TRUE(WriteFileAtomically(target.string(), bytes, &problem)) << DescribeProblem(problem);
    EXPECT_EQ(quarnel::test::ReadFile(target), AsText(bytes));
    EXPECT_EQ(Entries(dir.path()), 1u) << "only the target remains";
#ifndef _WIN32 // Windows files have no POSIX mode bits
    // With the old file gone there is no mode to keep, so this write shows what a new file gets.
    fs::remove(target);
    ASSERT_TRUE(WriteFileAtomically(target.string(), bytes, &problem)) << DescribeProblem(problem);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // This needs a umask that leaves others the read bit: 022 turns 0666 into 0644.
    EXPECT_NE(st.st_mode & S_IROTH, 0u) << "a new database is as readable as any new file, not 0600";
#endif
}

TEST(BuilderWrite, AFailedWriteLeavesNoNewFile) {
    TempDir dir;
    const auto bytes = SmallDb();
    BuildProblem problem;
    // The folder "none" doesn't exist, so the write fails before there is any new file.
    EXPECT_FALSE(WriteFileAtomically((dir.path() / "none" / "x.dat").string(), bytes, &problem));
    EXPECT_EQ(problem.error, BuildError::CannotCreate);
    EXPECT_NE(DescribeProblem(problem).find(": no such file)"), std::string::npos) << DescribeProblem(problem);
    // A rename that fails (over a folder that holds a file) removes the new file.
    fs::create_directory(dir.path() / "busy");
    dir.Write("busy/keep", std::string_view("x"));
    quarnel::NewFile file;
    int error = 0;
    // Write only makes the new file under a temporary name; Commit is what renames it over the
    // target. Splitting the two lets the test look at the folder in between.
    ASSERT_EQ(file.Write(dir.path(), ".busy.tmp-", bytes, nullptr, &error), quarnel::NewFileResult::Written);
    // The two are "busy" and the new file; "keep" lies a level deeper and isn't counted.
    EXPECT_EQ(Entries(dir.path()), 2u);
    EXPECT_FALSE(file.Commit(dir.path() / "busy", &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(Entries(dir.path()), 1u) << "the new file is gone";
    // And one that its caller gives up on goes with it.
    {
        // Leaving the block destroys the object without a Commit, and its destructor has to remove
        // the file. The one entry that remains is "busy".
        quarnel::NewFile abandoned;
        ASSERT_EQ(abandoned.Write(dir.path(), ".x.tmp-", bytes, nullptr, &error), quarnel::NewFileResult::Written);
    }
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(BuilderOutput, RefusesWhatIsNoFileToReplace) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    struct Case {
        std::string name;
        std::string output;
        BuildError error;
    };
    // The folder is refused as not regular, but the same name with a separator at its end as one
    // that can't be created.
    std::vector<Case> cases = {
        {"standard output", "-", BuildError::OutputIsStream},
        {"a folder", (dir.path() / "folder").string(), BuildError::OutputNotRegular},
        {"a name ending in a separator", (dir.path() / "folder").string() + "/", BuildError::CannotCreate},
    };
#ifndef _WIN32
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    // Opening a FIFO to write waits until someone reads from it, so the output must be refused by
    // its type and not by trying to open it.
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    cases.push_back({"a link to nothing", (dir.path() / "dangling").string(), BuildError::OutputLinkBroken});
    cases.push_back({"a FIFO", (dir.path() / "fifo").string(), BuildError::OutputNotRegular});
    cases.push_back({"a device", "/dev/null", BuildError::OutputNotRegular});
    // The type that counts is that of the file the link leads to, not of the link.
    fs::create_symlink("/dev/null", dir.path() / "to-device");
    cases.push_back({"a link to a device", (dir.path() / "to-device").string(), BuildError::OutputNotRegular});
#endif
    // Counted after the links and the FIFO are made, so that any further entry comes from a write.
    const std::size_t before = Entries(dir.path());
    for (const auto& c : cases) {
        BuildProblem problem;
        EXPECT_FALSE(WriteFileAtomically(c.output, SmallDb(), &problem)) << c.name;
        EXPECT_EQ(problem.error, c.error) << c.name << ": " << DescribeProblem(problem);
        EXPECT_EQ(Entries(dir.path()), before) << c.name << ": nothing is created";
    }
    // The refused targets must also still be what they were: a rename over the FIFO or the link
    // would leave the number of entries unchanged and put a plain file in its place.
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
#endif
}

TEST(BuilderOutput, RefusesAFileItReadsByAnyPath) {
    TempDir dir;
    const auto input = dir.Write("in.csv", std::string_view("1,2,a\n"));
    fs::create_directory(dir.path() / "sub");
    // The input is known by the identity of its file and not by its name, which is how other paths
    // to it are recognised. The second value is the wording used for it in the message.
    const quarnel::builder::InputFile read{quarnel::IdentityOfPath(input), "the input 'in.csv'"};
    std::vector<std::pair<std::string, std::string>> names = {
        {"the same name", input.string()},
        {"through ..", (dir.path() / "sub" / ".." / "in.csv").string()},
    };
    // A hard link is a second name of equal standing with no path to follow back, so only the
    // file's identity gives it away.
    fs::create_hard_link(input, dir.path() / "hard");
    names.emplace_back("a hard link", (dir.path() / "hard").string());
#ifndef _WIN32
    fs::create_symlink(input, dir.path() / "soft");
    names.emplace_back("a symbolic link", (dir.path() / "soft").string());
    // The descriptor must stay open until the loop has ended, because its entry under
    // /proc/self/fd exists only that long.
    const int fd = open(input.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    names.emplace_back("/proc/self/fd", "/proc/self/fd/" + std::to_string(fd));
#endif
    for (const auto& [what, output] : names) {
        BuildProblem problem;
        EXPECT_FALSE(WriteFileAtomically(output, SmallDb(), &problem, {&read, 1})) << what;
        EXPECT_EQ(problem.error, BuildError::OutputIsInput) << what << ": " << DescribeProblem(problem);
        EXPECT_EQ(DescribeProblem(problem),
                  "the output is a file that is being read (" + output + " is the input 'in.csv')")
            << what;
        // Checked after each name, so a write that got through is reported with the path that let
        // it.
        EXPECT_EQ(quarnel::test::ReadFile(input), "1,2,a\n") << what;
    }
#ifndef _WIN32
    close(fd);
#endif
}

#ifndef _WIN32 // links and modes as POSIX has them, and signals

TEST(BuilderOutput, FollowsALinkAndKeepsTheModeAndOwner) {
    TempDir dir;
    const auto bytes = SmallDb();
    BuildProblem problem;
    // The link stays, and leads to the new database.
    fs::create_directory(dir.path() / "real");
    const auto target = dir.Write("real/q.dat", std::string_view("old"));
    // A relative link is resolved from the folder that holds it, not from the working directory,
    // so the writer has to join the two to find the target.
    fs::create_symlink("real/q.dat", dir.path() / "link.dat");
    ASSERT_TRUE(WriteFileAtomically((dir.path() / "link.dat").string(), bytes, &problem)) << DescribeProblem(problem);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.dat"));
    EXPECT_EQ(quarnel::test::ReadFile(target), AsText(bytes));
    // Making the new file in the target's own folder keeps both on one file system, which a rename
    // needs.
    EXPECT_EQ(Entries(dir.path() / "real"), 1u) << "the new file was made beside the target, and renamed";
    // The old file's permission bits, whatever the umask would give.
    for (const mode_t mode : {0600, 0640, 0444}) {
        // 0444 is no obstacle even without root: a rename needs write permission on the folder,
        // not on the file it replaces.
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileAtomically(target.string(), bytes, &problem)) << DescribeProblem(problem);
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // The mask drops the bits for the file type and keeps the permissions with set-user-ID,
        // set-group-ID and sticky.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    // Its owner, where the process may give it (root may).
    if (geteuid() == 0) {
        // chown takes bare numbers, so no such accounts need to exist. The two ids differ, which
        // would show a mix-up of owner and group.
        ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
        ASSERT_TRUE(WriteFileAtomically(target.string(), bytes, &problem)) << DescribeProblem(problem);
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    // Another hard link to the old file is not the new file: it keeps the old content.
    const auto old = dir.Write("old.dat", std::string_view("old"));
    // Both names lead to one file until the rename gives "old.dat" a new one. Writing into the old
    // file in place would change the content under both names.
    fs::create_hard_link(old, dir.path() / "other-name.dat");
    ASSERT_TRUE(WriteFileAtomically(old.string(), bytes, &problem)) << DescribeProblem(problem);
    EXPECT_EQ(quarnel::test::ReadFile(old), AsText(bytes));
    EXPECT_EQ(quarnel::test::ReadFile(dir.path() / "other-name.dat"), "old");
}

TEST(BuilderWriteDeathTest, ASignalRemovesTheNewFile) {
    // In this style the child runs the test binary anew instead of going on from a bare fork,
    // which is the sounder choice when the process may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const auto bytes = SmallDb();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // The child must die by the signal itself: a handler that cleaned up and then exited
        // normally would fail KilledBySignal. If the file was not written or can't be seen, the
        // child exits with 3, so the test can't pass without a file to remove.
        EXPECT_EXIT(
            {
                quarnel::NewFile file;
                int error = 0;
                if (file.Write(dir.path(), ".q.dat.tmp-", bytes, nullptr, &error) == quarnel::NewFileResult::Written &&
                    fs::exists(file.Path())) {
                    // Raised while the file is written but not committed, when its temporary name
                    // still stands in the folder.
                    raise(signal);
                }
                std::_Exit(3); // not written: not the signal's death
            },
            ::testing::KilledBySignal(signal), "")
            << signal;
        EXPECT_EQ(Entries(dir.path()), 0u) << "signal " << signal << " left the new file";
    }
    // Outside a write the handlers are the process's own again.
    struct sigaction now {};
    // A null new action only asks for the current handler and changes nothing.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

#endif // !_WIN32

} // namespace
