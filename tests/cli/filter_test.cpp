// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli filter: in process through injected streams (the annotated text, the
// encodings, exit statuses and messages), and as a program that answers each line as it
// arrives.
#include "batch_db.h"
#include "program.h"
#include "run_command.h"

#include <gtest/gtest.h>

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

} // namespace
