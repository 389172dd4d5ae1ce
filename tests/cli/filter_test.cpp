// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli filter: in process through injected streams (the annotated text, --append
// and --field, a byte-order mark, the encodings, exit statuses and messages), and as a
// program that answers each line as it arrives, also into a file, and flushes it when
// told to stop.
#include "batch_db.h"
#include "program.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace quarnel::test;

namespace {

TEST(CliFilter, AnnotatesAddressesInRunningText) {
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", BatchDb()).string();
    using namespace std::string_literals;
    const std::string text = "GET from 1.2.3.4:80 (5.6.7.8) via 10.0.0.1.\n1.2.3.4.5 \xFF\x00 999.1.1.1\n211.2.3.4"s;
    auto r = RunCommand({"filter", "--db", db, "--encoding", "gbk"}, text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GET from 1.2.3.4 [" + kAt1234 + "]:80 (5.6.7.8 [" + kAt5678 + "]) via 10.0.0.1 [" + kFallback +
                         "].\n1.2.3.4.5 \xFF\x00 999.1.1.1\n211.2.3.4 ["s + kFallback + "]");
    // The encoding follows the locale, as in lookup; the line ends pass as they are.
    r = RunCommand({"filter", "--db", db}, "a 1.2.3.4\r\nb 9.9.9.9\n", true, false);
    EXPECT_EQ(r.out, "a 1.2.3.4 [中国北京市]\r\nb 9.9.9.9 [Edge ]\n");
    r = RunCommand({"filter", "--db", db}, "1.2.3.4", false);
    EXPECT_EQ(r.out, "1.2.3.4 [" + kAt1234 + "]");

    EXPECT_EQ(RunCommand({"filter", "--db", db, "extra"}).status, 2);
    r = RunCommand({"filter", "--db", db + "x"}, "1.2.3.4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarnel-cli: cannot open database '" + db + "x': no such file\n");
    EXPECT_EQ(r.out, "");
}

TEST(CliFilter, AppendAndFieldKeepTheLinesFieldsWhereTheyWere) {
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", BatchDb()).string();
    const std::string at1 = "中国北京市";
    const std::string at5 = "中国电信";
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        std::string expected;
    } cases[] = {
        {"--append: after a tab, joined by '; '",
         {"--append"},
         "1.2.3.4 - [x] 5.6.7.8:80\nnone here\n",
         "1.2.3.4 - [x] 5.6.7.8:80\t" + at1 + "; " + at5 + "\nnone here\n"},
        {"--append keeps CR LF at the end", {"--append"}, "a 1.2.3.4\r\nb\r\n", "a 1.2.3.4\t" + at1 + "\r\nb\r\n"},
        {"--append on a last line without a line end", {"--append"}, "x 5.6.7.8", "x 5.6.7.8\t" + at5},
        {"--append: a lone CR is text",
         {"--append"},
         "1.2.3.4\r5.6.7.8\n",
         "1.2.3.4\r5.6.7.8\t" + at1 + "; " + at5 + "\n"},
        {"--field: only the N-th field",
         {"--field", "2"},
         "1.2.3.4 5.6.7.8 9.9.9.9\n  a\t1.2.3.4:80 5.6.7.8\n",
         "1.2.3.4 5.6.7.8 [" + at5 + "] 9.9.9.9\n  a\t1.2.3.4 [" + at1 + "]:80 5.6.7.8\n"},
        {"--field: a line with fewer fields passes", {"--field", "3"}, "1.2.3.4 x\n", "1.2.3.4 x\n"},
        {"--field with --append",
         {"--field", "1", "--append"},
         "client=1.2.3.4 upstream=5.6.7.8\n",
         "client=1.2.3.4 upstream=5.6.7.8\t" + at1 + "\n"},
        {"a byte-order mark passes, and is not the first field's",
         {"--field", "1", "--append"},
         bom + "1.2.3.4 x\n",
         bom + "1.2.3.4 x\t" + at1 + "\n"},
        {"bytes that only begin a mark are text",
         {},
         bom.substr(0, 2) + "1.2.3.4",
         bom.substr(0, 2) + "1.2.3.4 [" + at1 + "]"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"filter", "--db", db, "--encoding", "utf-8"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = RunCommand(args, c.input);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.expected) << c.name;
    }
    // The same, fed a byte at a time as a slow pipe gives it.
    const std::string input = bom + "a 1.2.3.4\r\nb 5.6.7.8\n";
    Program child(CliProgramPath(), {"filter", "--db", db, "--encoding", "utf-8", "--append", "--field", "2"});
    for (const char c : input) {
        child.Send(std::string(1, c));
    }
    child.CloseInput();
    EXPECT_EQ(child.ReadAll(), bom + "a 1.2.3.4\t" + at1 + "\r\nb 5.6.7.8\t" + at5 + "\n");
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(RunCommand({"filter", "--db", db, "--field", "0"}).err,
              "quarnel-cli: option '--field' needs a number from 1 to 65535, got '0'\n");
}

TEST(CliFilterProgram, AnswersEachLineAsItArrives) {
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", BatchDb()).string();
    Program child(CliProgramPath(), {"filter", "--db", db, "--encoding", "utf-8"});
    ASSERT_TRUE(child.Started());
    // Each line is answered while standard input stays open.
    ASSERT_TRUE(child.Send("first 1.2.3.4\n"));
    EXPECT_EQ(child.ReadLine(), "first 1.2.3.4 [中国北京市]\n");
    ASSERT_TRUE(child.Send("then 5.6.7.8\nand "));
    EXPECT_EQ(child.ReadLine(), "then 5.6.7.8 [中国电信]\n");
    child.CloseInput();
    EXPECT_EQ(child.ReadLine(), "and <end>");
    EXPECT_EQ(child.Wait(), 0);
}

#ifndef _WIN32
// Waits up to 10 s for the file to hold what is expected; what it holds then.
std::string WaitForContent(const std::filesystem::path& path, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string held;
    while ((held = ReadFile(path)) != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return held;
}
#endif

TEST(CliFilterProgram, IntoAFileItFlushesWhenNoInputWaitsAndWhenToldToStop) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows sends no SIGTERM, and ends a process without its handlers";
#else
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", BatchDb()).string();
    const auto log = dir.path() / "annotated.log";
    for (const int signal : {SIGTERM, SIGINT}) {
        Program child(CliProgramPath(), {"filter", "--db", db, "--encoding", "utf-8"}, {Piped(), File(log)});
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.Send("a 1.2.3.4\nb 5.6.7.8\n"));
        const std::string two = "a 1.2.3.4 [中国北京市]\nb 5.6.7.8 [中国电信]\n";
        EXPECT_EQ(WaitForContent(log, two), two) << "signal " << signal << ": flushed while waiting for input";
        // A line not ended yet goes out as far as it is known (an address at the very end
        // might still go on).
        ASSERT_TRUE(child.Send("c 1.2.3.4 and"));
        const std::string three = two + "c 1.2.3.4 [中国北京市] and";
        EXPECT_EQ(WaitForContent(log, three), three) << "signal " << signal;
        child.Signal(signal);
        EXPECT_EQ(child.Wait(), -1);
        EXPECT_EQ(child.TermSignal(), signal) << "it ends by the signal";
        EXPECT_EQ(ReadFile(log), three) << "signal " << signal;
    }
#endif
}

} // namespace
