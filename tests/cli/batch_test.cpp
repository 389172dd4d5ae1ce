// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli batch: in process through injected streams (output bytes, exit statuses,
// messages), and as a program (standard input and output, /dev/full, memory that stays
// flat in the input's size).
#include "batch_db.h"
#include "command.h"
#include "program.h"
#include "progress_line.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quarnel::test;
namespace fs = std::filesystem;

namespace {

class CliBatch : public ::testing::Test {
protected:
    void SetUp() override {
        db = dir.Write("qqwry.dat", BatchDb()).string();
        input = dir.Write("in.txt", kInput).string();
        output = (dir.path() / "out.txt").string();
    }
    const std::string kInput = "1.2.3.4\r\n\n5.6.7.8\njunk";
    const std::string kGbkOut = Lines("1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\njunk" + kFallback + "\n");
    TempDir dir;
    std::string db;
    std::string input;
    std::string output;
};

TEST_F(CliBatch, WritesTheDialogsBytesByDefault) {
    // gbk whatever the locale: the same bytes as the dialog's batch.
    auto r = RunCommand({"batch", "--db", db, input, output}, "", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(output), kGbkOut);

    r = RunCommand({"batch", "--db", db, "--encoding", "utf-8", "-", "-"}, kInput);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Lines("1.2.3.4中国北京市\n5.6.7.8中国电信\njunk未知数据\n"));

    r = RunCommand({"batch", "--db", db, input, "-"});
    EXPECT_EQ(r.out, kGbkOut);
    r = RunCommand({"batch", "--db", db, "--encoding=gbk", "-", output}, kInput);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(output), kGbkOut);
}

TEST_F(CliBatch, ProgressLineOnRequest) {
    auto r = RunCommand({"batch", "--db", db, "--progress", input, output});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("quarnel-cli: 4 lines, 100%, ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" lines/s\n"), std::string::npos) << r.err;
    EXPECT_EQ(RunCommand({"batch", "--db", db, input, output}).err, "") << "no progress unless asked or on a terminal";
    // On a terminal the line is redrawn in place, by default for a regular input file only.
    r = RunCommand({"batch", "--db", db, input, output}, "", true, true, true);
    EXPECT_EQ(r.err.rfind("\rquarnel-cli: 4 lines, 100%, ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(RunCommand({"batch", "--db", db, "-", output}, kInput, true, true, true).err, "");
}

TEST_F(CliBatch, FailuresExitWithTheirReason) {
    const std::string missing = (dir.path() / "missing.txt").string();
    const std::string link = (dir.path() / "link.txt").string();
#ifdef _WIN32
    fs::create_hard_link(input, link); // MinGW's std::filesystem cannot make symbolic links
#else
    fs::create_symlink(input, link);
#endif
#ifdef _WIN32
    const std::string folderReason = "permission denied"; // what the C runtime says of a folder opened as a file
#else
    const std::string folderReason = "is a directory";
#endif
    struct Case {
        quarnel::cli::Args args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        // Every file that cannot be opened is told with the system's reason.
        {{"batch", "--db", db, missing, output},
         1,
         "quarnel-cli: cannot open or read the input file '" + missing + "': no such file\n"},
        {{"batch", "--db", db, dir.path().string(), output},
         1,
         "quarnel-cli: cannot open or read the input file '" + dir.path().string() + "': " + folderReason + "\n"},
        {{"batch", "--db", db, input, link},
         1,
         "quarnel-cli: the input file and the output file are the same file ('" + input + "' and '" + link + "')\n"},
        {{"batch", "--db", db, input, db}, 1, "quarnel-cli: the output file is the database file '" + db + "'\n"},
        {{"batch", "--db", db, input, dir.path().string()},
         1,
         "quarnel-cli: cannot create or write the output file '" + dir.path().string() + "': " + folderReason + "\n"},
        {{"batch", "--db", missing, input, output},
         1,
         "quarnel-cli: cannot open database '" + missing + "': no such file\n"},
        {{"batch", "--db", db, input},
         2,
         "quarnel-cli: batch needs an INPUT and an OUTPUT ('-' for standard input or output)\n"},
        {{"batch", "--db", db, "--encoding", "latin1", input, output},
         2,
         "quarnel-cli: unknown encoding 'latin1' (use gbk or utf-8)\n"},
        {{"batch", "--fast", input, output}, 2, "quarnel-cli: unknown option '--fast'\n"},
        {{"batch", "--jobs", "0", input, output},
         2,
         "quarnel-cli: option '--jobs' needs a number from 1 to 1024, got '0'\n"},
        {{"batch", "--jobs=-2", input, output},
         2,
         "quarnel-cli: option '--jobs' needs a number from 1 to 1024, got '-2'\n"},
        {{"batch", "--jobs", "4x", input, output},
         2,
         "quarnel-cli: option '--jobs' needs a number from 1 to 1024, got '4x'\n"},
    };
    for (const auto& c : cases) {
        auto r = RunCommand(c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists(output)) << "no failure above created the output";
    EXPECT_EQ(ReadFile(input), kInput);
}

TEST(CliBatchProgress, NeverShowsMoreThanTheWholeOfAGrowingInput) {
    // The input's size is taken at the start; a file that grows is read past it.
    const struct {
        quarnel::BatchProgress progress;
        const char* shown;
    } cases[] = {
        {{4096, 50, 100}, "quarnel-cli: 4096 lines,  50%, "},
        {{8192, 5241, 100}, "quarnel-cli: 8192 lines, 100%, "},
        {{10, 5, 0}, "quarnel-cli: 10 lines, "}, // a pipe: no size
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        quarnel::cli::ProgressLine line(err, false);
        line.Update(c.progress, true);
        EXPECT_EQ(err.str().rfind(c.shown, 0), 0u) << err.str();
    }
}

// The real program with files (or the null device) as its standard input and output, and
// its standard error discarded: its exit status and peak memory.
ProgramRun RunOnFiles(const std::vector<std::string>& args, StreamEnd in, StreamEnd out) {
    return RunCliProgram(args, "", {std::move(in), std::move(out), true});
}

TEST_F(CliBatch, ProgramFailsOnAFullDiskAndGuardsItsStandardStreams) {
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(RunOnFiles({"batch", "--db", db, input, "/dev/full"}, NullDevice(), NullDevice()).status, 1);
        EXPECT_EQ(RunOnFiles({"batch", "--db", db, input, "-"}, NullDevice(), File("/dev/full")).status, 1);
    }
    EXPECT_EQ(RunOnFiles({"batch", "--db", db, "-", "-"}, File(input), File(output)).status, 0);
    EXPECT_EQ(ReadFile(output), kGbkOut);
    // Standard input or output that is the other end's file is refused as well.
    EXPECT_EQ(RunOnFiles({"batch", "--db", db, "-", input}, File(input), NullDevice()).status, 1);
    EXPECT_EQ(RunOnFiles({"batch", "--db", db, input, "-"}, NullDevice(), AppendTo(input)).status, 1);
    EXPECT_EQ(ReadFile(input), kInput);
}

TEST_F(CliBatch, MemoryStaysFlatInTheInputSize) {
    // Mostly long lines that are no addresses, some that are; the large input is 64 times
    // the small one. Peak memory of the child may grow by a little, not by the input.
    std::string block;
    for (int i = 0; i < 1000; ++i) {
        block += i % 10 == 0 ? "1.2.3.4\n" : "some text that is not an address, line of a log file\n";
    }
    auto write = [&](const std::string& name, std::size_t blocks) {
        const auto path = dir.path() / name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < blocks; ++i) {
            out << block;
        }
        return path.string();
    };
    const std::string small = write("small.txt", 8);   // about 400 KB
    const std::string large = write("large.txt", 512); // about 26 MB
    // One thread, the default, and a threaded run with its blocks in flight.
    const std::vector<std::vector<std::string>> jobOptions = {{"--jobs", "1"}, {}, {"--jobs", "8"}};
    for (const auto& jobs : jobOptions) {
        const std::string name = jobs.empty() ? "the default" : "--jobs " + jobs[1];
        auto args = [&](const std::string& path) {
            std::vector<std::string> a{"batch", "--db", db};
            a.insert(a.end(), jobs.begin(), jobs.end());
            a.insert(a.end(), {path, output});
            return a;
        };
        const auto smallRun = RunOnFiles(args(small), NullDevice(), NullDevice());
        const auto largeRun = RunOnFiles(args(large), NullDevice(), NullDevice());
        ASSERT_EQ(smallRun.status, 0) << name;
        ASSERT_EQ(largeRun.status, 0) << name;
        // Every line of the large input was written with its text after it.
        // (On Windows each line end also gains a CR.)
        EXPECT_EQ(fs::file_size(output), fs::file_size(large) + 512 * (100 * kAt1234.size() + 900 * kFallback.size() +
                                                                       1000 * (kNl.size() - 1)))
            << name;
        if (smallRun.peakMemoryKiB == 0 || largeRun.peakMemoryKiB == 0) {
            GTEST_SKIP() << "the platform reports no peak memory of an ended child (Wine does not)";
        }
        if (kAddressSanitizer) {
            // Its quarantine of freed blocks, fake stacks and caches for each thread grow with
            // the work (3.7 MB over this input on one thread, alone; more beside other tests):
            // the normal build measures.
            continue;
        }
        EXPECT_LT(largeRun.peakMemoryKiB, smallRun.peakMemoryKiB + 4 * 1024)
            << name << ": peak RSS " << smallRun.peakMemoryKiB << " KiB for the small input, " << largeRun.peakMemoryKiB
            << " KiB for the large";
    }
}

} // namespace
