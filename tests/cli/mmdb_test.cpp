// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli export and build --input-format mmdb through injected streams: what they
// write and say, the outputs they refuse, their usage errors, and that a failed run
// leaves no file; the real program when libmaxminddb cannot be loaded.
#include "db_assembler.h"
#include "env_var.h"
#include "mmdb_files.h"
#include "program.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace quarnel::test;
using quarnel::mmdb::Value;
namespace fs = std::filesystem;

namespace {

// Checks conversion between the project's database and MMDB files in both directions. A test
// writes its input into the fixture's temporary directory, runs export or build, and reads the
// result back by the other route: MmdbReader for an exported file, the lookup command for a built
// one. Refused and failed runs are checked for status, exact message and the absence or unchanged
// content of files. Most runs are in process; the last test starts the real program, because the
// loader's search path must be in place before a process begins.
class CliMmdb : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
    std::string Db() const {
        return dir
            .Write("qqwry.dat", InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom},
                                          {Ip(1, 0, 1, 0), Ip(1, 0, 1, 127), kChina, kBeijing}}))
            .string();
    }
    std::string Mmdb(const std::string& name, const std::vector<FixtureNetwork>& networks) const {
        return dir.Write(name, MmdbFile(4, networks)).string();
    }
    // The nesting matches the field paths that the tests give to build: country.names.zh-CN leads
    // through two maps to the country, and area is found at the top. An empty area is still stored
    // as a string.
    static Value Place(const std::string& country, const std::string& area) {
        return Value::Map({{"country", Value::Map({{"names", Value::Map({{"zh-CN", Value::String(country)}})}})},
                           {"area", Value::String(area)}});
    }
    TempDir dir;
};

TEST_F(CliMmdb, ExportWritesTheFileAndSaysWhatItHolds) {
    const auto db = Db();
    // A fixed modification time makes the build epoch in the output predictable. It must be set
    // after the database is written and before the export; from_sys is needed because the file
    // clock may count from another epoch than the system clock.
    const auto built = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
    fs::last_write_time(db, std::chrono::file_clock::from_sys(built));
    const auto out = Path("out.mmdb");
    auto r = RunCommand({"export", "--db", db, out});
    EXPECT_EQ(r.status, 0) << r.err;
    // The ranges are exactly a /24 and a /25, so each becomes one network, and their different
    // texts need two data maps.
    EXPECT_EQ(r.out, out + ": 2 networks in 2 ranges (2 data maps), record size 24, " +
                         std::to_string(fs::file_size(out)) + " bytes\n");
    EXPECT_EQ(r.err, "");
    {
        // The inner block destroys the reader before the second export replaces the file it has
        // open.
        MmdbReader reader(out);
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.Metadata().build_epoch, 1700000000u) << "the database's modification time";
        // The last address of the second range is found and the one right after it is not, which
        // pins down the end of the range.
        EXPECT_EQ(MmdbReader::StringAt(reader.Lookup(Ip(1, 0, 1, 127)), "location"), "中国北京市");
        EXPECT_FALSE(reader.Lookup(Ip(1, 0, 1, 128)).found);
    }
    const std::string first = ReadFile(out);
    // The output exists by now, so --replace is required. Naming the format changes nothing in the
    // bytes, and neither does the later time of the run, since the epoch comes from the database
    // file.
    r = RunCommand({"export", "--db", db, "--format", "mmdb", "--replace", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), first) << "the same database gives the same bytes";
}

TEST_F(CliMmdb, ExportRefusesTheOutputsItMustNotWrite) {
    const auto db = Db();
    const auto before = ReadFile(db);
    const auto existing = dir.Write("old.mmdb", std::string_view("old")).string();
    struct Case {
        quarnel::cli::Args args;
        int status;
        std::string err;
    };
    // When the output is the database itself, the message says so rather than offering --replace,
    // although that file exists too: following such advice would destroy the input.
    std::vector<Case> cases{
        {{"export", "--db", db, existing}, 1, "'" + existing + "' exists (give --replace to overwrite it)"},
        {{"export", "--db", db, db},
         1,
         "the output is a file that is being read (" + db + " is the database '" + db + "')"},
        {{"export", "--db", db, "-"}, 1, "a database is written to a file: '-' is not an OUTPUT"},
        {{"export", "--db", db, "--format", "csv", Path("x")}, 2, "option '--format' takes mmdb, not 'csv'"},
        {{"export", "--db", db}, 2, "export needs OUTPUT (try 'quarnel-cli export --help')"},
        {{"export", "--db", Path("none.dat"), Path("x")},
         1,
         "cannot open database '" + Path("none.dat") + "': no such file"},
    };
#ifndef _WIN32 // links need rights that a Windows user may lack
    // Both links reach the database under another name, so comparing path texts would not notice
    // that input and output are one file. --replace is given to show that it does not lift this
    // refusal.
    fs::create_symlink(db, Path("link.dat"));
    fs::create_hard_link(db, Path("hard.dat"));
    for (const char* link : {"link.dat", "hard.dat"}) {
        cases.push_back({{"export", "--db", db, "--replace", Path(link)},
                         1,
                         "the output is a file that is being read (" + Path(link) + " is the database '" + db + "')"});
    }
#endif
    for (const auto& c : cases) {
        const auto r = RunCommand(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, "quarnel-cli: " + c.err + "\n") << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
    }
    // The system's reason follows.
    const auto r = RunCommand({"export", "--db", db, Path("no/such/folder/x.mmdb")});
    EXPECT_EQ(r.status, 1);
    // rfind from position 0 tests for a prefix, as the rest is the system's own wording. The
    // message names the missing folder, not the output file.
    EXPECT_EQ(r.err.rfind("quarnel-cli: cannot create the output file (" + Path("no/such/folder") + ": ", 0), 0u)
        << r.err;
    // Checked after all the runs, including those with --replace through the links: neither the
    // old output nor the database has changed.
    EXPECT_EQ(ReadFile(existing), "old");
    EXPECT_EQ(ReadFile(db), before);
    EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(CliMmdb, BuildReadsAnMmdbFileAndSaysWhatItLeftOut) {
    const auto in = Mmdb("in.mmdb", {{"1.0.0.0/25", Place("中国", "电信")},
                                     {"1.0.0.128/25", Place("中国", "电信")},
                                     {"1.0.1.0/24", Value::Map({{"area", Value::String("无国家")}})},
                                     {"2.0.0.0/8", Place("美国", "")}});
    const auto out = Path("out.dat");
    auto r = RunCommand(
        {"build", "--input-format", "mmdb", "--country-field", "country.names.zh-CN", "--area-field", "area", in, out});
    EXPECT_EQ(r.status, 0) << r.err;
    // Leaving networks out is reported on the error stream, but the run still succeeds.
    EXPECT_EQ(r.err, "quarnel-cli: " + in +
                         ": 1 of 4 network(s) have no string at 'country.names.zh-CN' and were "
                         "left out\n");
    // The 10 is the length of ": 2 ranges"; what follows in the line is not compared.
    EXPECT_EQ(r.out.substr(0, out.size() + 10), out + ": 2 ranges");
    r = RunCommand({"lookup", "--db", out, "1.0.0.200", "1.0.1.1", "2.255.0.0"});
    EXPECT_EQ(r.out, "1.0.0.200\t中国电信\n1.0.1.1\t未知数据\n2.255.0.0\t美国\n");
    EXPECT_EQ(RunCommand({"verify", "--db", out}).status, 0);
}

TEST_F(CliMmdb, BuildFromMmdbErrorsAndUsage) {
    // Two inputs that are valid MMDB files but hold text that build refuses: a character outside
    // code page 936, and a line break inside a country. They are refused with different messages,
    // one naming the network and the other the range.
    const auto in = Mmdb("in.mmdb", {{"1.0.0.0/24", Place("中国😀", "电信")}});
    const auto broken = Mmdb("broken.mmdb", {{"1.0.0.0/24", Place("中国\n北京", "")}});
    const auto text = dir.Write("text.mmdb", std::string_view("not an MMDB file\n")).string();
    const auto out = Path("out.dat");
    const std::string field = "country.names.zh-CN";
    const struct {
        quarnel::cli::Args args;
        int status;
        std::string err;
    } cases[] = {
        {{"build", "--input-format", "mmdb", in, out},
         2,
         "--input-format mmdb needs --country-field PATH (such as country.names.zh-CN)"},
        {{"build", "--country-field", field, in, out}, 2, "option '--country-field' is for --input-format mmdb"},
        {{"build", "--input-format", "mmdb", "--country-field", "country..zh-CN", in, out},
         2,
         "option '--country-field' needs a path of names joined by dots, got 'country..zh-CN'"},
        {{"build", "--input-format", "mmdb", "--country-field", field, "--from-encoding", "gbk", in, out},
         2,
         "option '--from-encoding' is for a CSV: an MMDB file's texts are UTF-8"},
        {{"build", "--input-format", "xml", in, out}, 2, "option '--input-format' takes csv or mmdb, not 'xml'"},
        {{"build", "--input-format", "mmdb", "--country-field", field, in, out},
         1,
         in + ": a text has a character that code page 936 lacks (--replace-unmappable writes '?' for it) (network "
              "1.0.0.0/24, text \"中国😀\": '😀' (U+1F600))"},
        {{"build", "--input-format", "mmdb", "--country-field", field, broken, out},
         1,
         broken + ": range 1.0.0.0-1.0.0.255: a text holds a line break (CR or LF) (country text)"},
        {{"build", "--input-format", "mmdb", "--country-field", field, text, out},
         1,
         text + ": not an MMDB file (no metadata that its readers accept) (" + text + ")"},
        {{"build", "--input-format", "mmdb", "--country-field", field, Path("none.mmdb"), out},
         1,
         Path("none.mmdb") + ": cannot open the MMDB file (" + Path("none.mmdb") + ": No such file or directory)"},
    };
    // The cases share one output path, so a file left behind by one of them would also make the
    // checks of the later ones fail. The successful build therefore comes after the loop.
    for (const auto& c : cases) {
        const auto r = RunCommand(c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, "quarnel-cli: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out)) << c.err;
    }
    const auto r =
        RunCommand({"build", "--input-format", "mmdb", "--country-field", field, "--replace-unmappable", in, out});
    EXPECT_EQ(r.status, 0) << r.err;
    // The emoji takes four bytes in UTF-8 but counts as one character and becomes a single '?'.
    EXPECT_EQ(r.err, "quarnel-cli: " + in + ": 1 character(s) that code page 936 lacks were replaced by '?'\n");
    // No --area-field was given, so the area in the input does not appear in the answer.
    EXPECT_EQ(RunCommand({"lookup", "--db", out, "1.0.0.1"}).out, "1.0.0.1\t中国?\n");
}

// The program loads libmaxminddb only to read an MMDB file: with a broken one first on
// the loader's path, build from MMDB says what is missing, and the other commands,
// export too, run as ever (linked to the library, the program would not start at all).
TEST_F(CliMmdb, OnlyBuildFromMmdbNeedsLibmaxminddb) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build links libmaxminddb in";
#endif
    fs::create_directory(dir.path() / "lib");
    // The file has the library's name but is plain text, so the loader finds it and cannot load
    // it. The MMDB input is well formed, which leaves the library as the cause of the failure.
    const auto broken = dir.Write("lib/libmaxminddb.so.0", std::string_view("not a library\n")).string();
    const auto in = Mmdb("in.mmdb", {{"1.0.0.0/24", Place("中国", "电信")}});
    const auto db = Db();
    const auto out = Path("out.dat");
    // The loader reads this variable when a process starts, so it acts on the programs started
    // below and not on this test, whose own MmdbReader still works at the end.
    EnvVar loaderPath("LD_LIBRARY_PATH", (dir.path() / "lib").string());

    auto r = RunCliProgram({"build", "--input-format", "mmdb", "--country-field", "country.names.zh-CN", in, out});
    EXPECT_EQ(r.status, 1) << r.out;
    // The expected text stops after the path of the broken library, because the loader's own
    // reason follows and its wording varies between systems.
    const std::string said = "quarnel-cli: " + in +
                             ": libmaxminddb, which reads MMDB files, cannot be loaded (install the package "
                             "libmaxminddb0) (" +
                             broken;
    EXPECT_EQ(r.out.substr(0, said.size()), said) << r.out;
    EXPECT_FALSE(fs::exists(out));

    // The encoding is given so that the result does not depend on the locale in which the tests
    // run.
    r = RunCliProgram({"lookup", "--encoding", "utf-8", "--db", db, "1.0.0.1"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "1.0.0.1\t中国电信\n");
    r = RunCliProgram({"export", "--db", db, Path("out.mmdb")});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(MmdbReader(Path("out.mmdb")).IsOpen());
}

} // namespace
