// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Every command's --help against what its parser accepts and what it does: each option
// that a command declares is accepted, every other is refused, the help lists exactly
// the declared ones, and the default encoding that the help names is the one written.
#include "command.h"
#include "db_assembler.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace quarnel::test;
using quarnel::cli::Commands;
using quarnel::cli::OptionDecl;
using quarnel::cli::ValueKind;

namespace {

std::string SampleValue(const OptionDecl& option) {
    switch (option.kind) {
    case ValueKind::Encoding:
    case ValueKind::Choice: return option.choices[0];
    case ValueKind::Number: return std::to_string(option.minimum);
    default: return "none.dat";
    }
}

// The option names that a text shows ("--db", "--from-encoding").
std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> names;
    const std::regex option("--([a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

bool Refused(const CliResult& r) {
    return r.status == 2 && r.err.rfind("quarnel-cli: unknown option", 0) == 0;
}

TEST(CliOptions, EachCommandAcceptsWhatItDeclaresAndRefusesTheRest) {
    std::set<std::string> every;
    for (const auto* c : Commands()) {
        for (const auto& o : quarnel::cli::OptionsOf(*c)) {
            every.insert(o.name);
        }
    }
    for (const auto* c : Commands()) {
        std::set<std::string> declared;
        for (const auto& o : quarnel::cli::OptionsOf(*c)) {
            declared.insert(o.name);
            const std::string flag = std::string("--") + o.name;
            // Without positionals nothing is written: each run stops at a usage error or
            // at the database, which is not there.
            const auto r =
                o.kind == ValueKind::None ? RunCommand({c->name, flag}) : RunCommand({c->name, flag, SampleValue(o)});
            EXPECT_FALSE(Refused(r)) << c->name << ' ' << flag << ": " << r.err;
            const auto bare = RunCommand({c->name, o.kind == ValueKind::None ? flag + "=1" : flag});
            EXPECT_EQ(bare.status, 2) << c->name << ' ' << flag;
            EXPECT_EQ(bare.err, "quarnel-cli: option '" + flag +
                                    (o.kind == ValueKind::None ? "' takes no value\n" : "' needs a value\n"))
                << c->name;
        }
        for (const auto& name : every) {
            if (!declared.count(name)) {
                EXPECT_TRUE(Refused(RunCommand({c->name, "--" + name, "x"}))) << c->name << " refuses --" << name;
            }
        }
        EXPECT_TRUE(Refused(RunCommand({c->name, "--frobnicate"}))) << c->name;
    }
}

TEST(CliOptions, HelpOfEveryCommandIsTrue) {
    const auto program = RunCommand({"--help"});
    ASSERT_EQ(program.status, 0);
    for (const auto* c : Commands()) {
        const auto r = RunCommand({c->name, "--help"});
        EXPECT_EQ(r.status, 0) << c->name;
        const std::string usage = r.out.substr(0, r.out.find('\n'));
        EXPECT_EQ(usage, "usage: quarnel-cli " + std::string(c->name) + " " + quarnel::cli::UsageLine(*c));
        EXPECT_NE(program.out.find("  " + std::string(c->name) + " " + quarnel::cli::UsageLine(*c) + "\n"),
                  std::string::npos)
            << "quarnel-cli --help shows the usage of " << c->name;

        // The usage line and the options list name exactly what the parser accepts.
        std::set<std::string> accepted;
        for (const auto& name : OptionsIn(r.out)) {
            const auto run = RunCommand({c->name, "--" + name, "x"});
            if (!Refused(run)) {
                accepted.insert(name);
            }
        }
        auto listed = OptionsIn(usage);
        EXPECT_EQ(OptionsIn(r.out.substr(r.out.find("\noptions:\n"))),
                  [&] {
                      auto withHelp = listed;
                      withHelp.insert("help");
                      return withHelp;
                  }())
            << c->name << ": the options listed are those of the usage line";
        listed.insert("help");
        EXPECT_EQ(accepted, listed) << c->name;
    }
}

// What each command writes for a location with Chinese text, without --encoding, in a
// UTF-8 locale and in another: it must be what its --help names as the default.
TEST(CliOptions, TheDefaultEncodingIsTheOneTheHelpNames) {
    TempDir dir;
    const std::string db =
        dir.Write("qqwry.dat", InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom}})).string();
    struct Case {
        const char* command;
        quarnel::cli::Args args;
        std::string input;
    };
    const Case cases[] = {
        {"lookup", {"1.0.0.1"}, ""}, {"info", {}, ""}, {"batch", {"-", "-"}, "1.0.0.1\n"},
        {"filter", {}, "1.0.0.1\n"}, {"dump", {}, ""},
    };
    const std::string utf8 = "中国";
    const std::string gbk = kChina;
    for (const auto& c : cases) {
        const std::string help = RunCommand({c.command, "--help"}).out;
        const auto at = help.find("\n  --encoding gbk|utf-8");
        ASSERT_NE(at, std::string::npos) << c.command;
        const std::string defaultText = help.substr(help.find("(default: ", at));
        for (bool utf8Locale : {true, false}) {
            quarnel::cli::Args args{c.command, "--db", db};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto r = RunCommand(args, c.input, utf8Locale);
            ASSERT_EQ(r.status, 0) << c.command << ": " << r.err;
            const bool wroteUtf8 = r.out.find(utf8) != std::string::npos;
            EXPECT_TRUE(wroteUtf8 || r.out.find(gbk) != std::string::npos) << c.command << ": " << r.out;
            if (defaultText.rfind("(default: utf-8 when the locale", 0) == 0) {
                EXPECT_EQ(wroteUtf8, utf8Locale) << c.command;
            } else if (defaultText.rfind("(default: gbk", 0) == 0) {
                EXPECT_FALSE(wroteUtf8) << c.command;
            } else {
                ASSERT_EQ(defaultText.rfind("(default: utf-8", 0), 0u) << c.command << ": " << defaultText;
                EXPECT_TRUE(wroteUtf8) << c.command;
            }
        }
    }
}

} // namespace
