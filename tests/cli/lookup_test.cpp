// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli lookup and info, in process through injected streams and end to end as a
// program: output bytes, exit statuses and messages; addresses from standard input, and
// the JSON Lines of --json.
#include "command.h"
#include "db_assembler.h"
#include "json_text.h"
#include "program.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace quarnel::test;

namespace {

// Runs the lookup and info commands, help and version, mostly in process: a test hands RunCommand
// the arguments and, where needed, the bytes of standard input, then checks exit status, output
// and error text. Before each test the fixture writes a three-range database into a temporary
// directory, and addresses outside the ranges get the fallback text. Tests whose names begin with
// Program start the real executable instead, for the locale variables, answers over an open pipe
// and the exact bytes written. The JSON escaping functions are also called directly, without a
// database.
class CliLookup : public ::testing::Test {
protected:
    void SetUp() override {
        db = dir.Write("qqwry.dat", InlineDb({
                                        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom},
                                        {Ip(2, 0, 0, 0), Ip(2, 0, 0, 255), "\xB1\xFF", ""}, // invalid trail
                                        {Ip(9, 0, 0, 0), Ip(9, 0, 0, 9), "edition", " 2026"},
                                    }))
                 .string();
    }
    TempDir dir;
    std::string db;
};

TEST_F(CliLookup, WritesTheAddressATabAndTheText) {
    auto r = RunCommand({"lookup", "--db", db, "--encoding", "gbk", "1.0.0.1", "010.0.0.1", "junk"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1.0.0.1\t" + kChina + kTelecom + "\n010.0.0.1\t" + kFallback + "\njunk\t" + kFallback + "\n");
    EXPECT_EQ(r.err, "");

    // The same options with their values joined by '='. Converted to UTF-8, the two bytes B1 FF
    // become two U+FFFD, one per byte.
    r = RunCommand({"lookup", "--db=" + db, "--encoding=utf-8", "1.0.0.1", "2.0.0.1", "3.0.0.1"});
    EXPECT_EQ(r.out, "1.0.0.1\t中国电信\n2.0.0.1\t\xEF\xBF\xBD\xEF\xBF\xBD\n3.0.0.1\t未知数据\n");
}

TEST_F(CliLookup, ReadsStandardInputWithoutAddressOrWithADash) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL; a plain literal would end there when made into a string. Eight
    // lines go in and six answers come out: the empty line and the bare CR LF are passed over,
    // while the two spaces count as a line. The last line has no line end.
    const std::string input = "1.0.0.1\r\n\n  \n010.0.0.1\njunk\r\n1.0.0.1\0x\n\r\n2.0.0.1"s;
    const std::string answers = "1.0.0.1\t" + kChina + kTelecom + "\n  \t" + kFallback + "\n010.0.0.1\t" + kFallback +
                                "\njunk\t" + kFallback + "\n1.0.0.1\0x\t"s + kFallback + "\n2.0.0.1\t\xB1\xFF\n";
    auto r = RunCommand({"lookup", "--db", db, "--encoding", "gbk"}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, answers) << "CR LF and LF end lines, empty lines are passed over, a NUL makes no address";
    r = RunCommand({"lookup", "--db", db, "--encoding", "gbk", "9.0.0.1", "-", "1.0.0.1"}, input);
    EXPECT_EQ(r.out, "9.0.0.1\tedition 2026\n" + answers + "1.0.0.1\t" + kChina + kTelecom + "\n");
    EXPECT_EQ(RunCommand({"lookup", "--db", db}, "").out, "");

    // A line far longer than any address is answered too, in bounded memory.
    const std::string longLine(200 * 1024, 'x');
    // The CR LF follows 204800 bytes of text. The CR must still be dropped from the echoed line,
    // and the next address must start at the right byte.
    r = RunCommand({"lookup", "--db", db, "--encoding", "gbk"}, longLine + "\r\n1.0.0.1");
    EXPECT_EQ(r.out, longLine + "\t" + kFallback + "\n1.0.0.1\t" + kChina + kTelecom + "\n");
}

TEST_F(CliLookup, JsonLinesTellThePartsApart) {
    const auto withMarker = dir.Write("marker.dat", InlineDb({
                                                        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom},
                                                        {Ip(3, 0, 0, 0), Ip(3, 0, 0, 255), "a\"b\\c\x01\t", ""},
                                                        {Ip(5, 0, 0, 0), Ip(5, 0, 0, 255), "cut QNL.TEST", "x"},
                                                        // the same joined text, cut apart elsewhere
                                                        {Ip(6, 0, 0, 0), Ip(6, 0, 0, 255), "ab", "c"},
                                                        {Ip(7, 0, 0, 0), Ip(7, 0, 0, 255), "a", "bc"},
                                                    }))
                                .string();
    const struct {
        const char* address;
        const char* json;
    } cases[] = {
        {"1.0.0.1",
         R"({"address":"1.0.0.1","canonical":"1.0.0.1","found":true,"country":"中国","area":"电信","location":"中国电信"})"},
        {"001.000.0.9",
         R"({"address":"001.000.0.9","canonical":"1.0.0.9","found":true,"country":"中国","area":"电信","location":"中国电信"})"},
        {"3.0.0.1",
         R"({"address":"3.0.0.1","canonical":"3.0.0.1","found":true,"country":"a\"b\\c\u0001\t","area":"","location":"a\"b\\c\u0001\t"})"},
        {"5.0.0.1",
         R"({"address":"5.0.0.1","canonical":"5.0.0.1","found":true,"country":"cut ","area":"","location":"cut "})"},
        {"6.0.0.1",
         R"({"address":"6.0.0.1","canonical":"6.0.0.1","found":true,"country":"ab","area":"c","location":"abc"})"},
        {"7.0.0.1",
         R"({"address":"7.0.0.1","canonical":"7.0.0.1","found":true,"country":"a","area":"bc","location":"abc"})"},
        {"2.0.0.1",
         R"({"address":"2.0.0.1","canonical":"2.0.0.1","found":false,"country":null,"area":null,"location":"未知数据"})"},
        {"255.255.255.255",
         R"({"address":"255.255.255.255","canonical":"255.255.255.255","found":false,"country":null,"area":null,"location":"未知数据"})"},
        {"1.2.3.4 ",
         R"({"address":"1.2.3.4 ","canonical":null,"found":false,"country":null,"area":null,"location":"未知数据"})"},
        {"\"\xFF\xE4\xB8",
         R"({"address":"\"��","canonical":null,"found":false,"country":null,"area":null,"location":"未知数据"})"},
    };
    std::string all;
    quarnel::cli::Args args{"lookup", "--db", withMarker, "--json"};
    for (const auto& c : cases) {
        const auto r = RunCommand({"lookup", "--db", withMarker, "--json", c.address});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.json) + "\n") << c.address;
        args.push_back(c.address);
        all += std::string(c.json) + "\n";
    }
    EXPECT_EQ(RunCommand(args).out, all) << "all in one run, each location converted once";
    // From standard input the same objects, one per line; --encoding utf-8 is allowed.
    const auto r = RunCommand({"lookup", "--db", withMarker, "--json", "--encoding", "utf-8"}, "1.0.0.1\n2.0.0.1\n");
    EXPECT_EQ(r.out, std::string(cases[0].json) + "\n" + cases[6].json + "\n");
}

TEST(CliJson, EscapesWhatJsonRequiresAndKeepsOnlyValidUtf8) {
    using namespace std::string_literals;
    // The slash and the byte 7F stay as they are, since JSON requires no escape for them. Bytes
    // that cannot begin a valid sequence are replaced one by one, so the overlong E0 80 AF gives
    // three U+FFFD, while E4 B8, a valid start that is cut short, gives just one.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"\"\\/\b\f\n\r\t\x1F\x7F"s, "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u001f\x7F\""},
        {"\0"s, "\"\\u0000\""},
        {"中\xF0\x9F\x98\x80", "\"中\xF0\x9F\x98\x80\""},            // 3 and 4 bytes
        {"\xC0\xAF|\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\x80", // overlong, surrogate, too large, lone
         "\"\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD|\uFFFD\""},
        {"\xE4\xB8|\xE4\xB8", "\"\uFFFD|\uFFFD\""}, // cut short, in the middle and at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quarnel::JsonString(c.in), c.out) << c.in;
    }
    // A sequence cut short at the end of a piece waits for the next one.
    std::string out;
    // With false as the last argument the unfinished E4 B8 writes nothing and is not counted in
    // the returned 1, which covers the "a". JsonString above turns the same ending into U+FFFD, as
    // no more text can follow there.
    EXPECT_EQ(quarnel::AppendJsonText(&out, "a\xE4\xB8", false), 1u);
    EXPECT_EQ(out, "a");
}

TEST_F(CliLookup, EncodingFollowsTheLocaleByDefault) {
    // The last argument takes the place of the locale: with true the text is converted to UTF-8,
    // with false the GBK bytes come out as stored.
    EXPECT_EQ(RunCommand({"lookup", "--db", db, "1.0.0.1"}, "", true).out, "1.0.0.1\t中国电信\n");
    EXPECT_EQ(RunCommand({"lookup", "--db", db, "1.0.0.1"}, "", false).out, "1.0.0.1\t" + kChina + kTelecom + "\n");
}

TEST_F(CliLookup, ProgramWritesUtf8InTheCAndPosixLocales) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes the console's code page, not a locale's variables";
#else
    // What cron, systemd and `ssh host cmd` give a program: a charset that is ASCII.
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the string that getenv returned; afterwards the pointer
    // serves just to tell whether the variable was set.
    const std::string before = saved ? saved : "";
    for (const char* locale : {"C", "POSIX"}) {
        setenv("LC_ALL", locale, 1);
        // The child inherits the changed variable. The check is an EXPECT, so a mismatch does not
        // leave the test before LC_ALL is put back.
        const auto r = RunCliProgram({"lookup", "--db", db, "1.0.0.1"});
        EXPECT_EQ(r.out, "1.0.0.1\t中国电信\n") << locale;
    }
    // An unset variable is removed again rather than set to "", so later tests find the
    // environment as it was.
    if (saved) {
        setenv("LC_ALL", before.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
#endif
}

TEST_F(CliLookup, AByteOrderMarkThatStartsTheInputIsPassedOver) {
    const std::string bom = "\xEF\xBB\xBF";
    // With two dashes the first one reads the input to its end and the second adds no line. The
    // mark on the second line stays part of the text, so that line is echoed with it and gets the
    // fallback text.
    const struct {
        const char* name;
        std::vector<std::string> addresses;
        std::string input;
        std::string expected;
    } cases[] = {
        {"a mark before the first address", {}, bom + "1.0.0.1\r\n", "1.0.0.1\t中国电信\n"},
        {"only at the start: a later one makes no address",
         {"-", "-"},
         bom + "1.0.0.1\n" + bom + "1.0.0.1",
         "1.0.0.1\t中国电信\n" + bom + "1.0.0.1\t未知数据\n"},
        {"the start of a mark only is the line's", {}, bom.substr(0, 2) + "x\n", bom.substr(0, 2) + "x\t未知数据\n"},
        {"a mark alone is no line", {}, bom, ""},
    };
    for (const auto& c : cases) {
        quarnel::cli::Args args{"lookup", "--db", db, "--encoding", "utf-8"};
        args.insert(args.end(), c.addresses.begin(), c.addresses.end());
        const auto r = RunCommand(args, c.input);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, c.expected) << c.name;
    }
}

TEST_F(CliLookup, InfoDescribesTheDatabase) {
    auto r = RunCommand({"info", "--db", db});
    EXPECT_EQ(r.status, 0) << r.err;
    // The count is of stored ranges, without the gaps between them, and the range line runs from
    // the start of the first to the end of the last.
    EXPECT_NE(r.out.find("entries: 3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("range: 1.0.0.0 - 9.0.0.9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("last entry: edition 2026\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("size: " + std::to_string(std::filesystem::file_size(db)) + " bytes\n"), std::string::npos);
}

TEST_F(CliLookup, UsageErrorsExitTwoAndOpenFailuresExitOne) {
    struct Case {
        quarnel::cli::Args args;
        int status;
        std::string err;
    };
    const std::string missing = (dir.path() / "none.dat").string();
    // Exit status 2 is for a wrong command line, 1 for a database that cannot be opened. Several
    // usage cases name no database and still get the message about their option, so a bad option
    // is reported ahead of a missing database. A directory is told apart from a path that does not
    // exist.
    const Case cases[] = {
        {{}, 2, "quarnel-cli: no command given (try 'quarnel-cli --help')\n"},
        {{"frobnicate"}, 2, "quarnel-cli: unknown command 'frobnicate' (try 'quarnel-cli --help')\n"},
        {{"lookup", "--db", db, "--json", "--encoding", "gbk"},
         2,
         "quarnel-cli: option '--json' writes UTF-8 and takes no '--encoding gbk'\n"},
        {{"lookup", "--json=yes", "1.2.3.4"}, 2, "quarnel-cli: option '--json' takes no value\n"},
        {{"lookup", "--colour", "1.2.3.4"}, 2, "quarnel-cli: unknown option '--colour'\n"},
        {{"lookup", "--db"}, 2, "quarnel-cli: option '--db' needs a value\n"},
        {{"lookup", "--encoding", "latin1", "1.2.3.4"},
         2,
         "quarnel-cli: unknown encoding 'latin1' (use gbk or utf-8)\n"},
        {{"lookup", "--db", missing, "1.2.3.4"},
         1,
         "quarnel-cli: cannot open database '" + missing + "': no such file\n"},
        {{"info", "--db", dir.path().string()},
         1,
         "quarnel-cli: cannot open database '" + dir.path().string() + "': not a regular file\n"},
    };
    for (const auto& c : cases) {
        auto r = RunCommand(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << "nothing on stdout for a failure";
    }
}

TEST_F(CliLookup, HelpAndVersion) {
    auto r = RunCommand({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("lookup [--db FILE]"), std::string::npos);
    EXPECT_NE(r.out.find("exit status:"), std::string::npos);
    r = RunCommand({"--version"});
    EXPECT_EQ(r.out, "quarnel-cli 1.0.0.1\n");
    // Help needs neither a database nor an address.
    EXPECT_EQ(RunCommand({"lookup", "--help"}).status, 0);
}

TEST_F(CliLookup, ProgramAnswersEachLineOfItsInputAsItArrives) {
    Program child(CliProgramPath(), {"lookup", "--db", db, "--encoding", "utf-8"});
    ASSERT_TRUE(child.Started());
    // Each line is answered while standard input stays open.
    ASSERT_TRUE(child.Send("1.0.0.1\n"));
    EXPECT_EQ(child.ReadLine(), "1.0.0.1\t中国电信\n");
    // One write carries a whole line and the start of the next; just the whole one may be answered
    // now.
    ASSERT_TRUE(child.Send("9.0.0.1\r\n3.0"));
    EXPECT_EQ(child.ReadLine(), "9.0.0.1\tedition 2026\n");
    ASSERT_TRUE(child.Send(".0.1"));
    // The last line has no line end, so closing the input is what completes 3.0.0.1. Reading
    // before that would wait for an answer that is not due.
    child.CloseInput();
    EXPECT_EQ(child.ReadLine(), "3.0.0.1\t未知数据\n");
    EXPECT_EQ(child.ReadLine(), "<end>");
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(CliLookup, ProgramPrintsTheExactBytes) {
    auto r = RunCliProgram({"lookup", "--db", db, "--encoding", "gbk", "1.0.0.9"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1.0.0.9\t" + kChina + kTelecom + "\n");
    r = RunCliProgram({"lookup", "--db", db + "-missing", "1.0.0.9"});
    EXPECT_EQ(r.status, 1);
    // RunCliProgram returns the error message in out, where RunCommand keeps it apart in err.
    EXPECT_EQ(r.out, "quarnel-cli: cannot open database '" + db + "-missing': no such file\n");
    EXPECT_EQ(RunCliProgram({}).status, 2);
}

} // namespace
