// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Every command's --help against what its parser accepts and what it does: each option
// that a command declares is accepted, every other is refused, the help lists exactly
// the declared ones, and the default encoding that the help names is the one written.
#include "command.h"
#include "db_assembler.h"
#include "help.h"
#include "parser.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

using namespace quarnel::test;
using quarnel::cli::Commands;
using quarnel::cli::OptionDecl;
using quarnel::cli::ValueKind;

namespace {

// Gives a value that the option's own parser should take, so that a refusal can only be about the
// option's name. A Choice or Encoding option must have at least one choice, as the first is read
// unchecked; a Number gets the low end of its range, which is still inside it.
std::string SampleValue(const OptionDecl& option) {
    switch (option.kind) {
    case ValueKind::Encoding:
    case ValueKind::Choice: return option.choices[0];
    case ValueKind::Number: return std::to_string(option.minimum);
    // Also reached by ValueKind::None. The short-option test asks for a value before it looks at
    // the kind, and hands it to commands that must refuse the flag anyway.
    default: return "none.dat";
    }
}

// The option names that a text shows ("--db", "--from-encoding").
std::set<std::string> OptionsIn(const std::string& text) {
    // The names are kept without their dashes, so they compare directly with OptionDecl::name:
    // "[--from-encoding gbk]" yields "from-encoding", as the match ends at the space.
    std::set<std::string> names;
    // The iterators below keep a pointer to this regex, so it has to be a named object that
    // outlives the loop.
    const std::regex option("--([a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// Status 2 alone is not enough: a missing value or a bad number ends with 2 as well. The message
// must also begin with the unknown-option text, which rfind at position 0 tests as a prefix.
bool Refused(const CliResult& r) {
    return r.status == 2 && r.err.rfind("quarnel-cli: unknown option", 0) == 0;
}

TEST(CliOptions, EachCommandAcceptsWhatItDeclaresAndRefusesTheRest) {
    // The union of all commands' options. Whatever is in it but not among one command's own is a
    // real option that this command must refuse, which is a harder case than an invented name.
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
            // The run may well fail, for want of arguments or a database. What counts is that it
            // did not fail over the option's name.
            EXPECT_FALSE(Refused(r)) << c->name << ' ' << flag << ": " << r.err;
            // The wrong form on purpose: a flag gets "=1" attached, and an option that needs a
            // value stands last with nothing after it. Both must be usage errors that name the
            // option and say which way it was wrong.
            const auto bare = RunCommand({c->name, o.kind == ValueKind::None ? flag + "=1" : flag});
            EXPECT_EQ(bare.status, 2) << c->name << ' ' << flag;
            EXPECT_EQ(bare.err, "quarnel-cli: option '" + flag +
                                    (o.kind == ValueKind::None ? "' takes no value\n" : "' needs a value\n"))
                << c->name;
        }
        for (const auto& name : every) {
            if (!declared.count(name)) {
                // The trailing "x" is there for options that take a value elsewhere, so the
                // refusal cannot be mistaken for a missing value.
                EXPECT_TRUE(Refused(RunCommand({c->name, "--" + name, "x"}))) << c->name << " refuses --" << name;
            }
        }
        // A name outside the union, so a command that declares every known option still has
        // something to refuse.
        EXPECT_TRUE(Refused(RunCommand({c->name, "--frobnicate"}))) << c->name;
    }
}

TEST(CliOptions, HelpOfEveryCommandIsTrue) {
    // Fetched once and searched for each command's usage line below.
    const auto program = RunCommand({"--help"});
    ASSERT_EQ(program.status, 0);
    for (const auto* c : Commands()) {
        const auto r = RunCommand({c->name, "--help"});
        EXPECT_EQ(r.status, 0) << c->name;
        const std::string usage = r.out.substr(0, r.out.find('\n'));
        EXPECT_EQ(usage, "usage: quarnel-cli " + std::string(c->name) + " " + quarnel::cli::UsageLine(*c));
        // The two leading spaces and the line break tie the match to the end of a line, so a
        // program help that shows more than the usage line, or less, does not pass.
        EXPECT_NE(program.out.find("  " + std::string(c->name) + " " + quarnel::cli::UsageLine(*c) + "\n"),
                  std::string::npos)
            << "quarnel-cli --help shows the usage of " << c->name;

        // The usage line and the options list name exactly what the parser accepts.
        std::set<std::string> accepted;
        // The candidates come from the whole help, prose included. An option of another command
        // that the text merely mentions is refused here and drops out; one that is accepted but
        // absent from the usage line stays in and breaks the comparison at the end.
        for (const auto& name : OptionsIn(r.out)) {
            const auto run = RunCommand({c->name, "--" + name, "x"});
            if (!Refused(run)) {
                accepted.insert(name);
            }
        }
        auto listed = OptionsIn(usage);
        EXPECT_EQ(OptionsIn(r.out.substr(r.out.find("\noptions:\n"))),
                  [&] {
                      // --help has its own row in the options list but no place in the usage line,
                      // so it is added before the two are compared.
                      auto withHelp = listed;
                      withHelp.insert("help");
                      return withHelp;
                  }())
            << c->name << ": the options listed are those of the usage line";
        // "--help x" prints the help and is not refused, so it is among the accepted names too.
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
    // The arguments follow the command's name and --db; the input is what the run reads from
    // standard input.
    struct Case {
        const char* command;
        quarnel::cli::Args args;
        std::string input;
    };
    const Case cases[] = {
        {"lookup", {"1.0.0.1"}, ""}, {"info", {}, ""}, {"batch", {"-", "-"}, "1.0.0.1\n"},
        {"filter", {}, "1.0.0.1\n"}, {"dump", {}, ""},
    };
    // The same two characters in both encodings: six bytes in UTF-8, four in GBK. Searching the
    // output for each byte sequence tells which encoding was written.
    const std::string utf8 = "中国";
    const std::string gbk = kChina;
    for (const auto& c : cases) {
        const std::string help = RunCommand({c.command, "--help"}).out;
        const auto at = help.find("\n  --encoding gbk|utf-8");
        ASSERT_NE(at, std::string::npos) << c.command;
        // Searched from the --encoding row onwards, so that a default given for an option listed
        // earlier is not picked up.
        const std::string defaultText = help.substr(help.find("(default: ", at));
        for (bool utf8Locale : {true, false}) {
            quarnel::cli::Args args{c.command, "--db", db};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto r = RunCommand(args, c.input, utf8Locale);
            ASSERT_EQ(r.status, 0) << c.command << ": " << r.err;
            const bool wroteUtf8 = r.out.find(utf8) != std::string::npos;
            // One of the two must be there. Without this check an empty output would pass as "not
            // UTF-8" in the gbk branch.
            EXPECT_TRUE(wroteUtf8 || r.out.find(gbk) != std::string::npos) << c.command << ": " << r.out;
            // The longer text is tested first because "(default: gbk" is a prefix of it too; in
            // the other order a default that follows the locale would be held to gbk in both runs.
            if (defaultText.rfind("(default: gbk when the locale", 0) == 0) {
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

// A short option is its long one: accepted where the long one is (as "-j N" and "-jN"),
// refused elsewhere, named as typed in its messages, and shown beside the long one.
TEST(CliOptions, ShortOptionsAreTheLongOnes) {
    TempDir dir;
    const std::string db =
        dir.Write("qqwry.dat", InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom}})).string();
    // Two addresses inside the range around one outside it, so the output holds both found and
    // missing answers and their order shows.
    const std::string input = "1.0.0.1\n2.0.0.1\n1.0.0.9\n";
    // Counts what the loops really tested; with no short name declared anywhere they would pass
    // without checking a thing.
    std::size_t shortOnes = 0;
    for (const auto* c : Commands()) {
        for (const auto& o : quarnel::cli::OptionsOf(*c)) {
            // A zero character means that the option has no short name.
            if (!o.shortName) {
                continue;
            }
            ++shortOnes;
            // The braces make a string of two characters, the dash and the letter.
            const std::string flag{'-', o.shortName};
            const std::string value = SampleValue(o);
            EXPECT_NE(RunCommand({c->name, "--help"}).out.find("  " + flag + ", --" + o.name), std::string::npos)
                << c->name << " --help shows " << flag << " beside --" << o.name;
            // Compared by letter, not by long name: a command that uses the same letter for
            // something else is not expected to refuse it.
            for (const auto* other : Commands()) {
                const auto options = quarnel::cli::OptionsOf(*other);
                const bool declared = std::any_of(options.begin(), options.end(),
                                                  [&](const OptionDecl& d) { return d.shortName == o.shortName; });
                if (!declared) {
                    EXPECT_TRUE(Refused(RunCommand({other->name, flag, value}))) << other->name << " refuses " << flag;
                }
            }
            if (o.kind == ValueKind::None) {
                continue;
            }
            const auto bare = RunCommand({c->name, flag});
            EXPECT_EQ(bare.status, 2) << c->name << ' ' << flag;
            EXPECT_EQ(bare.err, "quarnel-cli: option '" + flag + "' needs a value\n") << c->name;
        }
    }
    EXPECT_GT(shortOnes, 0u) << "some option has a short name";

    // Each spelling of --jobs writes the same bytes; a wrong value is named as typed.
    const std::string expected = RunCommand({"batch", "--db", db, "--jobs", "3", "-", "-"}, input).out;
    // An empty reference would let three failed spellings agree with it.
    ASSERT_NE(expected, "");
    for (const quarnel::cli::Args& spelled :
         {quarnel::cli::Args{"-j", "3"}, quarnel::cli::Args{"-j3"}, quarnel::cli::Args{"--jobs=3"}}) {
        quarnel::cli::Args args{"batch", "--db", db, "-", "-"};
        // Position 3 is just behind the database path, so the line reads "batch --db DB -j 3 - -",
        // with the option ahead of the positionals.
        args.insert(args.begin() + 3, spelled.begin(), spelled.end());
        const auto r = RunCommand(args, input);
        EXPECT_EQ(r.status, 0) << spelled[0] << ": " << r.err;
        EXPECT_EQ(r.out, expected) << spelled[0];
    }
    struct Case {
        quarnel::cli::Args args;
        std::string err;
    };
    // Zero lies below the range, "4x" is quoted without the letter it was attached to, and a "-j"
    // at the very end has nothing to take. "-J" shows that case matters. The messages say "-j", as
    // typed, and not "--jobs".
    const Case cases[] = {
        {{"batch", "-j", "0", "-", "-"}, "quarnel-cli: option '-j' needs a number from 1 to 1024, got '0'\n"},
        {{"batch", "-j4x", "-", "-"}, "quarnel-cli: option '-j' needs a number from 1 to 1024, got '4x'\n"},
        {{"batch", "-", "-", "-j"}, "quarnel-cli: option '-j' needs a value\n"},
        {{"batch", "-x", "-", "-"}, "quarnel-cli: unknown option '-x'\n"},
        {{"lookup", "-J", "1.0.0.1"}, "quarnel-cli: unknown option '-J'\n"},
    };
    for (const auto& c : cases) {
        const auto r = RunCommand(c.args, input);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.out, "") << c.args[1];
    }
}

// -h and --help, -V and --version: before a command, or anywhere after it up to a "--".
TEST(CliOptions, HelpAndVersionStandBeforeOrAfterACommand) {
    const std::string version = "quarnel-cli 1.0.0.1\n";
    const std::string programHelp = RunCommand({"--help"}).out;
    const std::string lookupHelp = RunCommand({"lookup", "--help"}).out;
    // The table below compares the program's output with these two texts, so they are first shown
    // to be real help; two equally wrong outputs would otherwise match.
    ASSERT_EQ(programHelp.rfind("usage: quarnel-cli COMMAND", 0), 0u);
    ASSERT_EQ(lookupHelp.rfind("usage: quarnel-cli lookup ", 0), 0u);
    struct Case {
        quarnel::cli::Args args;
        std::string out;
    };
    // Arguments are read from left to right: --version wins over the unknown option behind it. In
    // the batch row the two files are not created by the test, and the empty error text shows that
    // nobody looked for them.
    const Case cases[] = {
        {{"-h"}, programHelp},
        {{"-V"}, version},
        {{"lookup", "-h"}, lookupHelp},
        {{"lookup", "-V"}, version},
        {{"lookup", "--version"}, version},
        {{"lookup", "1.0.0.1", "--version", "--frobnicate"}, version},
        {{"batch", "-j", "2", "in.txt", "out.txt", "-V"}, version},
    };
    for (const auto& c : cases) {
        const auto r = RunCommand(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, "") << c.args.back();
    }
    // After "--" they are arguments: an address that is none.
    TempDir dir;
    const std::string db =
        dir.Write("qqwry.dat", InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom}})).string();
    // Past "--" the "-V" is looked up like any word. It is no address, so the line repeats it with
    // the fallback text, and the run still succeeds.
    const auto r = RunCommand({"lookup", "--db", db, "--encoding", "gbk", "--", "-V"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("-V\t") + kFallbackText + "\n");
    // The program's help lists them with their letters.
    EXPECT_NE(programHelp.find("\n  -h, --help "), std::string::npos) << programHelp;
    // The space after the name keeps a longer option that begins the same from matching.
    EXPECT_NE(programHelp.find("\n  -V, --version "), std::string::npos) << programHelp;
}

} // namespace
