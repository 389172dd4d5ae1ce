// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli build, dump and verify through injected streams: output bytes, messages
// and exit statuses, and the round trip build -> dump -> build.
#include "build_checks.h"
#include "command.h"
#include "db_assembler.h"
#include "run_command.h"

#include "program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

using namespace quarnel::test;

namespace {

// GoogleTest builds a new fixture for each test, so each has its own folder and file names may
// repeat between tests.
class CliTools : public ::testing::Test {
protected:
    // A name used again is written over; the loops that store every case under "bad.csv" rely on
    // that.
    std::string Csv(const std::string& name, const std::string& text) { return dir.Write(name, text).string(); }
    // Only forms the name and creates nothing, which lets tests check that a failed build left no
    // file there.
    std::string Path(const std::string& name) { return (dir.path() / name).string(); }
    TempDir dir;
};

TEST_F(CliTools, BuildReportsRangesAndSizeAndTheFileAnswers) {
    const auto in = Csv("in.csv", "start,end,country,area\n"
                                  "1.0.0.0,1.0.0.255,中国,电信\n"
                                  "2.0.0.0,2.0.0.255,中国,电信\n");
    const auto out = Path("out.dat");
    auto r = RunCommand({"build", in, out});
    EXPECT_EQ(r.status, 0) << r.err;
    // An inline record takes 4 bytes for the end address and 5 for each text (4 GBK bytes and a
    // zero), 14 in all; with the 8-byte header and 7 index bytes per range that is 8 + 28 + 14 =
    // 50. The second record repeats the first one's texts, so it is its end address plus a 4-byte
    // redirect, 8 instead of 14, which gives 44.
    EXPECT_EQ(r.out, out + ": 2 ranges, 44 bytes (50 with every string inline)\n");
    EXPECT_EQ(r.err, "");
    r = RunCommand({"lookup", "--db", out, "--encoding", "gbk", "2.0.0.9", "3.0.0.0"});
    EXPECT_EQ(r.out, "2.0.0.9\t" + kChina + kTelecom + "\n3.0.0.0\t" + kFallback + "\n");
    r = RunCommand({"verify", "--db", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, out + ": clean, 2 entries, 44 bytes\n");
}

TEST_F(CliTools, BuildErrorsNameTheInputLineAndLeaveNoFile) {
    const struct {
        const char* name;
        const char* csv;
        const char* message; // after "quarnel-cli: IN"
    } cases[] = {
        {"overlap", "1.0.0.0,1.0.0.255,a\n\n1.0.0.9,1.0.0.9,b\n",
         ":3: the range overlaps another (1.0.0.9-1.0.0.9 overlaps 1.0.0.0-1.0.0.255 of line 1)"},
        {"start above end", "start,end,country\n9,8,a\n", ":2: the range starts above its end (0.0.0.9-0.0.0.8)"},
        {"line break in a quoted text", "1,2,\"a\nb\"\n", ":1: a text holds a line break (CR or LF) (country text)"},
        {"bad address", "1,2,a\n1.2.3.4.5,9,b\n",
         ":2: not an address (a dotted quad or a decimal number up to 4294967295) (start '1.2.3.4.5')"},
        {"unencodable", "1,2,a\n3,4,\xF0\x9F\x98\x80\n",
         ":2: a text holds a character that code page 936 lacks (--replace-unmappable substitutes '?') (country text)"},
        {"nothing but a header", "start,end,country,area\n",
         ": there is no range to write (a database holds at least one)"},
    };
    for (const auto& c : cases) {
        const auto in = Csv("bad.csv", c.csv);
        const auto out = Path("bad.dat");
        const auto r = RunCommand({"build", in, out});
        EXPECT_EQ(r.status, 1) << c.name;
        // A single problem gets its own line and nothing more. The closing "not written" line with
        // a count shows up when there are several, as in the test of many bad rows below.
        EXPECT_EQ(r.err, "quarnel-cli: " + in + c.message + "\n") << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
}

TEST_F(CliTools, BuildOptionsAndUsage) {
    const auto in = Csv("in.csv", "1,2,a\xF0\x9F\x98\x80\xF0\x9F\x98\x80\n");
    auto r = RunCommand({"build", "--replace", in, Path("r.dat")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The replacement is reported on the error stream although the build succeeds with status 0,
    // so the line about the written file stays alone on standard output.
    EXPECT_EQ(r.err, "quarnel-cli: " + in + ": 2 character(s) that code page 936 lacks were replaced by '?'\n");
    EXPECT_EQ(RunCommand({"lookup", "--db", Path("r.dat"), "0.0.0.1"}).out, "0.0.0.1\ta??\n");

    // These bytes are GBK, so the input's encoding has to be named; the lookup then asks for gbk
    // as well and must return the same bytes.
    const auto gbk = Csv("gbk.csv", "1,2," + kChina + "\n");
    EXPECT_EQ(RunCommand({"build", "--from-encoding", "gbk", gbk, Path("g.dat")}).status, 0);
    EXPECT_EQ(RunCommand({"lookup", "--db", Path("g.dat"), "--encoding", "gbk", "0.0.0.2"}).out,
              "0.0.0.2\t" + kChina + "\n");

    r = RunCommand({"build", "-", Path("stdin.dat")}, "1,2,x\n");
    EXPECT_EQ(r.status, 0) << "- reads standard input";
    // 8 for the header, 4 for the end address, 2 for "x" with its zero, 1 for the empty area and 7
    // for the index entry make 22. With one range there is nothing to share, so both figures
    // agree.
    EXPECT_EQ(r.out, Path("stdin.dat") + ": 1 range, 22 bytes (22 with every string inline)\n");

    // Status 2 stands for a wrong command line, 1 for a run that failed on its files.
    const struct {
        quarnel::cli::Args args;
        int status;
        const char* err;
    } usage[] = {
        {{"build", in}, 2, "quarnel-cli: build needs INPUT and OUTPUT (try 'quarnel-cli build --help')\n"},
        {{"build", "--from-encoding", "latin1", in, "x"},
         2,
         "quarnel-cli: unknown encoding 'latin1' (use utf-8 or gbk)\n"},
        {{"build", "--bogus", in, "x"}, 2, "quarnel-cli: unknown option '--bogus'\n"},
        {{"build", Path("none.csv"), Path("x")}, 1, ""},
        {{"dump", "extra"}, 2, "quarnel-cli: dump takes no arguments besides its options\n"},
        {{"verify", "extra"}, 2, "quarnel-cli: verify takes no arguments besides its options\n"},
        {{"dump", "--encoding", "ebcdic"}, 2, "quarnel-cli: unknown encoding 'ebcdic' (use gbk or utf-8)\n"},
    };
    for (const auto& u : usage) {
        r = RunCommand(u.args);
        EXPECT_EQ(r.status, u.status) << u.args[1];
        // An empty text in the table means that only the status is checked; the wording for an
        // input that cannot be opened has its own test below.
        if (*u.err) {
            EXPECT_EQ(r.err, u.err);
        }
    }
}

TEST_F(CliTools, BuildRefusesAnOutputThatIsNoFileToReplaceOrItsOwnInput) {
    const auto in = Csv("in.csv", "1,2,a\n");
    // Several of the outputs below lead to this very file, so its bytes are compared after each
    // attempt.
    const std::string kept = ReadFile(in);
    std::filesystem::create_directory(Path("folder"));
    // A hard link has a different path but is the same file. Comparing path names would miss it;
    // the build has to compare the files' identity.
    std::filesystem::create_hard_link(in, Path("hard.csv"));
    struct Case {
        std::string what;
        std::string output;
        std::string message; // after "quarnel-cli: "
    };
    // A vector and not an array, because the cases with links and devices are added on systems
    // that have them.
    std::vector<Case> cases = {
        {"the input", in, "the output is a file that is being read (" + in + " is the input '" + in + "')"},
        {"a hard link to the input", Path("hard.csv"),
         "the output is a file that is being read (" + Path("hard.csv") + " is the input '" + in + "')"},
        {"'-'", "-", "a database is written to a file: '-' is not an OUTPUT"},
        {"a folder", Path("folder"),
         "the output exists and is not a regular file (it is never replaced) (" + Path("folder") + " is a folder)"},
    };
#ifndef _WIN32
    std::filesystem::create_symlink(in, Path("soft.csv"));
    std::filesystem::create_symlink(Path("nowhere"), Path("dangling"));
    // Has to stay open until the loop is over: /proc/self/fd/N leads to the input only while this
    // process holds the descriptor, and the commands run inside this process.
    const int fd = open(in.c_str(), O_RDONLY);
    const std::string procFd = "/proc/self/fd/" + std::to_string(fd);
    cases.push_back({"a symbolic link to the input", Path("soft.csv"),
                     "the output is a file that is being read (" + Path("soft.csv") + " is the input '" + in + "')"});
    cases.push_back({"/proc/self/fd", procFd,
                     "the output is a file that is being read (" + procFd + " is the input '" + in + "')"});
    cases.push_back({"a device", "/dev/null",
                     "the output exists and is not a regular file (it is never replaced) (/dev/null is a device, "
                     "FIFO or socket)"});
    cases.push_back({"a link to nothing", Path("dangling"),
                     "the output is a symbolic link that leads to no file (" + Path("dangling") + ")"});
#endif
    for (const auto& c : cases) {
        const auto r = RunCommand({"build", in, c.output});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "quarnel-cli: " + c.message + "\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(ReadFile(in), kept) << c.what << ": the input is as it was";
    }
    // A relative name would land in the working directory, not in the test's folder, so it is
    // looked for there.
    EXPECT_FALSE(std::filesystem::exists("-")) << "no file named '-'";
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
#ifndef _WIN32
    // Closed after the last case has used its /proc path.
    close(fd);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // A link to another database is followed: the link stays and its target is replaced.
    const auto real = dir.Write("real.dat", std::string_view("old"));
    std::filesystem::create_symlink(real, Path("link.dat"));
    auto r = RunCommand({"build", in, Path("link.dat")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.dat")));
    // Looked up through the target's own path, which held the text "old" before: an answer proves
    // that the database was written there and not in place of the link.
    EXPECT_EQ(RunCommand({"lookup", "--db", real.string(), "0.0.0.1"}).out, "0.0.0.1\ta\n");
#endif
}

TEST_F(CliTools, BuildNamesWhyItsInputCannotBeRead) {
    const auto out = Path("x.dat");
    struct Case {
        std::string input;
        std::string reason;
    };
    // The folder itself serves as an input that exists but cannot be read as a file.
    std::vector<Case> cases = {
        {Path("nonexist.csv"), "no such file"},
        {dir.path().string(), "is a directory"},
    };
#ifndef _WIN32
    // For root the locked file would open and the build would succeed, so the case is left out
    // then.
    if (geteuid() != 0) { // root reads any file whatever its mode
        const auto locked = Csv("locked.csv", "1,2,a\n");
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        cases.push_back({locked, "permission denied"});
    }
#endif
    for (const auto& c : cases) {
        const auto r = RunCommand({"build", c.input, out});
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_EQ(r.err, "quarnel-cli: cannot open '" + c.input + "': " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(CliTools, BuildReportsEveryBadRowInLineOrderAndWritesNothing) {
    const auto out = Path("out.dat");
    // A start above its end (found by the range checks) before a bad address (found by the
    // CSV reader), an overlap, and a text no terminal should get: all of them, by line.
    const auto in = Csv("bad.csv", "1.0.0.0,1.0.0.9,a\n"
                                   "9,8,b\n"
                                   "1.2.3,5,c\n"
                                   "1.0.0.5,1.0.0.5,d\n"
                                   "7,7,\"\x1B[2J\"\n"
                                   "6,6,fine\n");
    auto r = RunCommand({"build", in, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarnel-cli: " + in + ":2: the range starts above its end (0.0.0.9-0.0.0.8)\n" +
                         "quarnel-cli: " + in +
                         ":3: not an address (a dotted quad or a decimal number up to 4294967295) (start '1.2.3')\n" +
                         "quarnel-cli: " + in +
                         ":4: the range overlaps another (1.0.0.5-1.0.0.5 overlaps 1.0.0.0-1.0.0.9 of line 1)\n" +
                         "quarnel-cli: " + in +
                         ":5: a text holds a control character (--allow-control-characters lets it stand) (country "
                         "text)\n" +
                         "quarnel-cli: " + out + ": not written (4 problems)\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    // Past 20 problems the rest are counted.
    std::string many;
    // Every row has "x" for its end address, so each of the 25 gives exactly one problem.
    for (int i = 1; i <= 25; ++i) {
        many += std::to_string(i) + ",x,a\n";
    }
    r = RunCommand({"build", Csv("many.csv", many), out});
    EXPECT_EQ(r.status, 1);
    const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
    // 20 problems listed, one line for the 5 left over and one that says the file was not written
    // make 22. The total in that last line is still the full 25.
    EXPECT_EQ(lines, 22) << r.err;
    EXPECT_NE(r.err.find(":20: not an address"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(":21: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": and 5 more problems\nquarnel-cli: " + out + ": not written (25 problems)\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliTools, BuildBoundsALineAndNamesIt) {
    // Longer than the 65536 allowed and without a line break, so the reader has to give up in the
    // middle of it.
    const std::string endless(100'000, 'a');
    // The input comes from standard input, which the messages call "-". In the third case each
    // line is short, but the quoted field joins them into one row, so the bound applies to the
    // whole row, and the row is named by the line it starts on.
    const struct {
        const char* name;
        std::string csv;
        std::string message; // after "quarnel-cli: -"
    } cases[] = {
        {"a line without end", endless, ":1: a line is longer than 65536 bytes"},
        {"after good lines", "1,2,a\n3,4,b\n" + endless + "\n5,6,c\n", ":3: a line is longer than 65536 bytes"},
        {"a quoted field over many lines", "1,2,\"" + std::string(70'000, '\n') + "\"\n",
         ":1: a line is longer than 65536 bytes (a quoted field over several lines)"},
    };
    for (const auto& c : cases) {
        const auto r = RunCommand({"build", "-", Path("x.dat")}, c.csv);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "quarnel-cli: -" + c.message + "\n") << c.name;
    }
    // A line of exactly the bound, with a CR LF end, is a line.
    const std::string longest = "1,2," + std::string(65536 - 4, 'a') + "\r\n";
    // "1,2," takes 4 bytes and the text 65532, exactly 65536 together. The CR LF comes on top, so
    // this also shows that the line ending does not count towards the bound.
    const auto atBound = RunCommand({"build", "-", Path("x.dat")}, longest);
    EXPECT_EQ(atBound.status, 0) << atBound.err;
#ifndef _WIN32
    // An endless file: read up to the bound, not into memory.
    const auto r = RunCommand({"build", "/dev/zero", Path("z.dat")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarnel-cli: /dev/zero:1: a line is longer than 65536 bytes\n");
#endif
}

TEST_F(CliTools, ControlCharactersAreRefusedUnlessAllowedAndVerifyNamesThem) {
    const auto in = Csv("esc.csv", "1,2,\"\x1B]0;pwned\x07\",area\n3,4,plain,\"a\x7F\"\n");
    const auto out = Path("esc.dat");
    // Without the option both rows are refused: the escape in a country text and the 0x7F in an
    // area text.
    auto r = RunCommand({"build", in, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":1: a text holds a control character"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(":2: a text holds a control character"), std::string::npos) << r.err;
    r = RunCommand({"build", "--allow-control-characters", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCommand({"verify", "--db", out});
    // The option concerns build alone. verify reports the same texts as problems and exits with 1,
    // even though the file was written on request.
    EXPECT_EQ(r.status, 1);
    // The offsets are those of the records, not of the bytes found. The first record starts behind
    // the 8-byte header and takes 4 + 11 + 5 bytes, so the second starts at 28. Each text is
    // reported once, by its first control character: 0x1B is named, the 0x07 behind it is not.
    EXPECT_EQ(r.out, out +
                         ": entry 0, offset 8: a text holds a control character, which a terminal or a log would obey "
                         "(the country text, byte 0x1B)\n" +
                         out +
                         ": entry 1, offset 28: a text holds a control character, which a terminal or a log would "
                         "obey (the area text, byte 0x7F)\n" +
                         out + ": 2 problems found\n");
    // dump writes the texts byte for byte, and they build back when allowed.
    r = RunCommand({"dump", "--db", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "start,end,country,area\n0.0.0.1,0.0.0.2,\x1B]0;pwned\x07,area\n0.0.0.3,0.0.0.4,plain,a\x7F\n");
}

TEST_F(CliTools, VerifyAndDumpStopListingAtABound) {
    // Every entry points at offset 0, the header: 1,500 problems.
    DbAssembler a;
    // The start addresses rise (0, 2, 4 and so on), so the order of the index is sound and each
    // entry has just the one problem with its offset.
    for (std::uint32_t i = 0; i < 1500; ++i) {
        a.Entry(i * 2, 0);
    }
    const auto db = dir.Write("zeros.dat", a.Finish()).string();
    auto r = RunCommand({"verify", "--db", db});
    EXPECT_EQ(r.status, 1);
    // 1000 problems listed, one line for the other 500 and one with the total.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1002);
    EXPECT_NE(r.out.find(db + ": entry 999, "), std::string::npos);
    // Entries count from 0, so number 999 is the thousandth and the last to be listed.
    EXPECT_EQ(r.out.find(db + ": entry 1000, "), std::string::npos);
    EXPECT_NE(r.out.find("\n" + db + ": and 500 more problems\n" + db + ": 1500 problems found\n"), std::string::npos);
    r = RunCommand({"dump", "--db", db});
    EXPECT_EQ(r.status, 1);
    // The header line is written even when not a single entry can be read.
    EXPECT_EQ(r.out, "start,end,country,area\n");
    // dump stops at the same bound as verify but reports on the error stream, so its standard
    // output remains a CSV.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1002);
    EXPECT_NE(r.err.find("quarnel-cli: " + db + ": and 500 more entries left out\nquarnel-cli: " + db +
                         ": 1500 entries could not be read (see 'quarnel-cli verify')\n"),
              std::string::npos);
}

TEST_F(CliTools, VerifyMemoryStaysFlatOnAHugeSparseFile) {
    // The quarantine would make the peak grow with the number of problems even if none were kept,
    // so the measurement would say nothing.
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer keeps the freed texts of the problems in its quarantine";
    }
    // A header that claims an index filling the whole file, every entry broken: problems
    // by the million, which are told as found and never kept.
    auto sparse = [&](const std::string& name, std::uint64_t size) {
        // Writes the offsets of the first and the last index entry, the last being the final whole
        // 7-byte entry that fits. For 1 MiB, 1048568 bytes behind the header hold 149795 entries,
        // and the last one begins at 1048566.
        const auto path =
            dir.Write(name, U32Bytes(8) + U32Bytes(static_cast<std::uint32_t>(8 + (size - 8) / 7 * 7 - 7)));
        // Extends the file with zeros, so the index entries read as start 0 and offset 0, which is
        // the header and no record.
        std::filesystem::resize_file(path, size);
        return path.string();
    };
    // The small file gives the baseline: what the program needs by itself, whatever the number of
    // problems.
    const auto small = sparse("small.dat", 1 << 20);
    const auto large = sparse("large.dat", 48 << 20);
    // Run as a process of its own, since the peak memory of this one would include the tests
    // before it. The output goes to the null device, so the millions of lines need not be
    // collected here.
    const auto smallRun = RunCliProgram({"verify", "--db", small}, "", {Piped(), NullDevice()});
    const auto largeRun = RunCliProgram({"verify", "--db", large}, "", {Piped(), NullDevice()});
    EXPECT_EQ(smallRun.status, 1);
    EXPECT_EQ(largeRun.status, 1);
    if (smallRun.peakMemoryKiB == 0 || largeRun.peakMemoryKiB == 0) {
        GTEST_SKIP() << "the platform reports no peak memory of an ended child (Wine does not)";
    }
    // The pages of the file that were read may count; the problems may not (7 million of them).
    EXPECT_LT(largeRun.peakMemoryKiB, smallRun.peakMemoryKiB + 48 * 1024 + 16 * 1024)
        << "peak RSS " << smallRun.peakMemoryKiB << " KiB for 1 MiB, " << largeRun.peakMemoryKiB << " KiB for 48 MiB";
}

TEST_F(CliTools, InfoTakesNoHeaderForTheLastRecord) {
    DbAssembler a;
    const auto r1 = a.Record(Ip(1, 0, 0, 255));
    a.Str("x").U8(0);
    a.Entry(Ip(1, 0, 0, 0), r1);
    a.Entry(Ip(2, 0, 0, 0), 0); // no record: offset 0 is the header
    const auto db = dir.Write("last-zero.dat", a.Finish()).string();
    const auto r = RunCommand({"info", "--db", db, "--encoding", "utf-8"});
    // A last entry without a record is something to tell, not a failure: the status stays 0. The
    // end of the whole range is stored in that record, which is why a remark stands in its place
    // below.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("range: 1.0.0.0 - (the last entry has no record)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("last entry: (no location)\n"), std::string::npos) << r.out;
}

TEST_F(CliTools, DumpWritesTheCsvThatBuildReads) {
    const auto in = Csv("in.csv", "0.0.0.0,0.0.0.255,\"中国, 北京\",\"say \"\"hi\"\"\"\n"
                                  "16777216,16777471,中国\n"
                                  "2.0.0.0,2.0.0.0,,电信\n"
                                  "255.255.255.255,255.255.255.255,edition, 2026\n");
    ASSERT_EQ(RunCommand({"build", in, Path("a.dat")}).status, 0);
    auto r = RunCommand({"dump", "--db", Path("a.dat")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Not the input again but its normal form: addresses as dotted quads, an empty area dropped
    // with its comma, and quotes around just the texts that need them, which includes the one with
    // the leading space.
    const std::string expected = "start,end,country,area\n"
                                 "0.0.0.0,0.0.0.255,\"中国, 北京\",\"say \"\"hi\"\"\"\n"
                                 "1.0.0.0,1.0.0.255,中国\n"
                                 "2.0.0.0,2.0.0.0,,电信\n"
                                 "255.255.255.255,255.255.255.255,edition,\" 2026\"\n";
    EXPECT_EQ(r.out, expected);
    r = RunCommand({"dump", "--db", Path("a.dat"), "--encoding", "gbk"});
    EXPECT_NE(r.out.find("1.0.0.0,1.0.0.255," + kChina + "\n"), std::string::npos);

    // The dump builds into the same database, byte for byte.
    ASSERT_EQ(RunCommand({"build", Csv("dump.csv", expected), Path("b.dat")}).status, 0);
    // Holds because build lays out the same ranges and texts in the same way, so a text that dump
    // altered would show as a difference in bytes.
    EXPECT_EQ(ReadFile(Path("a.dat")), ReadFile(Path("b.dat")));
}

TEST_F(CliTools, DumpOfARandomDatabaseBuildsBackToTheSameAnswers) {
    // Written inline by the assembler (no sharing, odd texts): the rebuilt file differs in
    // bytes but must answer every lookup alike.
    std::vector<BuildRange> ranges;
    // The same ranges twice: one list in the form that the answer check takes, the other for the
    // assembler. They must be filled alike, or the check compares against something that was never
    // written.
    std::vector<Range> inlineRanges;
    for (std::uint32_t i = 0; i < 300; ++i) {
        // A start is at most 2 above a multiple of 1000 and the longest range adds 799, so an end
        // is at most 801 above it. The ranges never overlap, and a gap follows each one.
        const std::uint32_t start = i * 1000 + (i % 3);
        // One in four is Chinese; the others hold a comma and a quote, such as c,1" for the
        // second, so that dump has to quote and double them.
        const std::string country = i % 4 == 0 ? kChina : "c," + std::to_string(i % 17) + "\"";
        // Empty for every fifth, else Chinese for odd numbers and a text with a leading space for
        // even ones, which is lost if it is not quoted.
        const std::string area = i % 5 == 0 ? "" : (i % 2 ? kTelecom : " a" + std::to_string(i));
        ranges.push_back({start, start + 500 + i, country, area, i + 1});
        inlineRanges.push_back({start, start + 500 + i, country, area});
    }
    const auto db = dir.Write("inline.dat", InlineDb(inlineRanges)).string();
    // The dump and the build that reads it must name the same encoding; the answers are then
    // checked in that encoding too.
    for (const char* encoding : {"utf-8", "gbk"}) {
        const auto dumped = RunCommand({"dump", "--db", db, "--encoding", encoding});
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        const auto rebuilt = Path(std::string("rebuilt-") + encoding + ".dat");
        const auto r = RunCommand({"build", "--from-encoding", encoding, Csv("d.csv", dumped.out), rebuilt});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = ReadFile(rebuilt);
        ExpectAnswersAsRanges(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), ranges, encoding);
    }
}

TEST_F(CliTools, DumpLeavesOutWhatCannotBeRead) {
    DbAssembler a;
    const auto r1 = a.Record(Ip(1, 0, 0, 255));
    a.Str("ok").U8(0);
    const auto r2 = a.Record(Ip(2, 0, 0, 255));
    a.U8(0); // no location: a lookup fails, as in a gap
    const auto r3 = a.Record(Ip(3, 0, 0, 255));
    a.U8(2).U24(0xFFFFFF); // a country redirect past the end
    a.Entry(Ip(1, 0, 0, 0), r1);
    a.Entry(Ip(2, 0, 0, 0), r2);
    a.Entry(Ip(3, 0, 0, 0), r3);
    const auto db = dir.Write("broken.dat", a.Finish()).string();
    const auto r = RunCommand({"dump", "--db", db});
    EXPECT_EQ(r.status, 1);
    // The second entry is missing without a message, because a range with no location is no error.
    // Writing it would produce a row with two empty texts.
    EXPECT_EQ(r.out, "start,end,country,area\n1.0.0.0,1.0.0.255,ok\n");
    // The records take 8 and 5 bytes, so the third starts at 21; its end address and the redirect
    // byte put the 3-byte offset itself at 26, which is the place the message names. Only this
    // entry counts as unreadable.
    EXPECT_EQ(r.err, "quarnel-cli: " + db +
                         ": entry 2, offset 26: an offset points outside the file (the country string at 16777215) "
                         "(entry left out)\n"
                         "quarnel-cli: " +
                         db + ": 1 entry could not be read (see 'quarnel-cli verify')\n");
}

TEST_F(CliTools, VerifyListsProblemsAndExitsOne) {
    DbAssembler a;
    const auto r1 = a.Record(Ip(1, 0, 0, 255));
    a.Str("x").U8(0);
    const auto r2 = a.Record(Ip(1, 0, 0, 9)); // its end lies below its start
    a.U8(1).U24(0xFFFF00);                    // and its full redirect leads outside
    a.Entry(Ip(1, 0, 0, 0), r1);
    a.Entry(Ip(1, 0, 0, 128), r2);
    const auto db = dir.Write("broken.dat", a.Finish()).string();
    auto r = RunCommand({"verify", "--db", db});
    EXPECT_EQ(r.status, 1);
    // One entry can have several problems, and a broken redirect does not stop the check of the
    // addresses. The second record starts at 15, behind 8 header and 7 record bytes; its
    // redirect's offset follows 4 + 1 bytes later, at 20.
    EXPECT_EQ(r.out, db +
                         ": entry 0, offset 8: the record's end is not below the next entry's start "
                         "(1.0.0.255, next start 1.0.0.128)\n" +
                         db +
                         ": entry 1, offset 20: an offset points outside the file (the full redirect to 16776960)\n" +
                         db +
                         ": entry 1, offset 15: the record's end lies below the entry's start "
                         "(1.0.0.9 below 1.0.0.128)\n" +
                         db + ": 3 problems found\n");

    const auto shortFile = dir.Write("short.dat", std::string_view("\x01\x02\x03", 3)).string();
    r = RunCommand({"verify", "--db", shortFile});
    EXPECT_EQ(r.status, 1);
    // A damaged file is a finding, so it goes to standard output like the others, with the header
    // in place of an entry number.
    EXPECT_EQ(r.out, shortFile + ": header, offset 0: the file is shorter than its 8-byte header (3 bytes)\n" +
                         shortFile + ": 1 problem found\n");
    // Zero bytes is handled as a short header and not as a file that cannot be opened.
    const auto empty = dir.Write("empty.dat", std::string_view()).string();
    r = RunCommand({"verify", "--db", empty});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, empty + ": header, offset 0: the file is shorter than its 8-byte header (0 bytes)\n" + empty +
                         ": 1 problem found\n");
    // Headers the reader refuses to open are read all the same, and told where they break.
    const auto wrapped = dir.Write("wrapped.dat", std::string_view("\x10\0\0\0\x08\0\0\0", 8)).string();
    // The bytes say that the first entry is at 16 and the last at 8. The problem is placed at
    // offset 4, where the second of these two fields is. The texts are given with a length because
    // they contain zero bytes.
    r = RunCommand({"verify", "--db", wrapped});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(wrapped + ": header, offset 4: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(first 16, last 8)"), std::string::npos) << r.out;
    // The first entry at 8 and the last at 15 make two entries of 7 bytes, which would need 22
    // bytes where the file has 10.
    const auto outside = dir.Write("outside.dat", std::string_view("\x08\0\0\0\x0F\0\0\0\0\0", 10)).string();
    r = RunCommand({"verify", "--db", outside});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("(2 entries from 8 in a file of 10 bytes)"), std::string::npos) << r.out;

    r = RunCommand({"verify", "--db", Path("missing.dat")});
    EXPECT_EQ(r.status, 1);
    // Here there was nothing to examine, so the message goes to the error stream, unlike the
    // findings above; the status is 1 in both cases.
    EXPECT_EQ(r.err, "quarnel-cli: cannot open database '" + Path("missing.dat") + "': no such file\n");
}

TEST_F(CliTools, TheSampleCsvBuildsCleanAndDumpsBack) {
    const auto out = Path("sample.dat");
    auto r = RunCommand({"build", QUARNEL_SAMPLE_CSV, out});
    // Everything below reads the built file, so the test stops here if it was not made.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunCommand({"verify", "--db", out}).status, 0);
    // The encoding is named because the expected answers are written as UTF-8 in this source.
    r = RunCommand({"lookup", "--db", out, "--encoding", "utf-8", "8.8.8.8", "192.168.1.1", "1.0.0.1"});
    EXPECT_EQ(r.out, "8.8.8.8\t美国示例公共解析服务\n192.168.1.1\t私有地址内部网络（不在公网路由）\n1.0.0."
                     "1\t澳大利亚示例网络公司\n");
    // Neither command names an encoding, so this also checks that what dump writes by default is
    // what build reads by default.
    const auto dumped = RunCommand({"dump", "--db", out});
    ASSERT_EQ(RunCommand({"build", Csv("again.csv", dumped.out), Path("again.dat")}).status, 0);
    // Both files come from build, so any text or address changed on the way through the CSV shows
    // as a difference.
    EXPECT_EQ(ReadFile(out), ReadFile(Path("again.dat")));
}

} // namespace
