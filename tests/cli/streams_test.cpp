// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What every command does with its standard streams and the texts it writes: every
// command against a full device, the standard descriptors closed at start, a hostile
// database's texts (line breaks, terminal escapes) and names holding control characters,
// and the long-lived readers with their database truncated or rewritten under them.
#include "batch_db.h"
#include "command.h"
#include "program.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quarnel::test;
namespace fs = std::filesystem;

namespace {

// In process, with standard output a terminal or not.
CliResult RunTo(bool terminal, const quarnel::cli::Args& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    quarnel::cli::CommandIo io{in, out, err};
    io.outIsTerminal = terminal;
    const int status = quarnel::cli::RunCli(args, io);
    return {status, out.str(), err.str()};
}

TEST(CliStreams, EveryCommandFailsOnAFullDevice) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "the system has no full device";
    }
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", BatchDb()).string();
    const std::string input = dir.Write("in.txt", "1.2.3.4\n").string();
    const std::string csv = dir.Write("in.csv", "1,2,a\n").string();
    const std::string built = (dir.path() / "out.dat").string();
    const struct {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"lookup", "--db", db, "1.2.3.4"}, ""},
        {{"lookup", "--db", db}, "1.2.3.4\n"},
        {{"lookup", "--db", db, "--json", "1.2.3.4"}, ""},
        {{"info", "--db", db}, ""},
        {{"dump", "--db", db}, ""},
        {{"verify", "--db", db}, ""},
        {{"batch", "--db", db, input, "-"}, ""},
        {{"filter", "--db", db}, "1.2.3.4\n"},
        {{"build", csv, built}, ""},
        {{"export", "--db", db, "--replace", (dir.path() / "out.mmdb").string()}, ""},
        {{"--help"}, ""},
        {{"help"}, ""},
        {{"--version"}, ""},
        {{"dump", "--help"}, ""},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.args) {
            name += a + " ";
        }
        Program child(CliProgramPath(), c.args, {Piped(), File("/dev/full"), false, true});
        ASSERT_TRUE(child.Started()) << name;
        child.Send(c.input);
        child.CloseInput();
        EXPECT_EQ(child.ReadAll(), "quarnel-cli: cannot write the output: no space left on device\n") << name;
        EXPECT_EQ(child.Wait(), 1) << name;
    }
}

TEST(CliStreams, ClosedStandardStreamsAreTheNullDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows process has no descriptor that a file it opens would take";
#else
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", BatchDb()).string();
    const std::string output = (dir.path() / "out.txt").string();
    const std::string csv = dir.Write("in.csv", "1,2,a\n").string();
    const std::string built = (dir.path() / "built.dat").string();
    // With standard input closed, the database's descriptor would be 0 and read as input;
    // with standard output closed, a file opened would take 1 and get the output.
    const struct {
        const char* name;
        std::vector<std::string> args;
        ProgramStreams streams;
        std::string out; // what comes through the pipe
    } cases[] = {
        {"lookup of a closed input", {"lookup", "--db", db}, {Closed(), Piped()}, ""},
        {"filter of a closed input", {"filter", "--db", db}, {Closed(), Piped()}, ""},
        {"batch of a closed input", {"batch", "--db", db, "-", "-"}, {Closed(), Piped()}, ""},
        {"batch of a closed input to a file", {"batch", "--db", db, "-", output}, {Closed(), Piped()}, ""},
        {"lookup with errors closed",
         {"lookup", "--db", db, "--encoding", "gbk", "1.2.3.4"},
         {NullDevice(), Piped(), false, false, true},
         "1.2.3.4\t" + kAt1234 + "\n"},
        {"build with its output closed", {"build", csv, built}, {NullDevice(), Closed(), false, true}, ""},
    };
    for (const auto& c : cases) {
        Program child(CliProgramPath(), c.args, c.streams);
        ASSERT_TRUE(child.Started()) << c.name;
        EXPECT_EQ(child.ReadAll(), c.out) << c.name;
        EXPECT_EQ(child.Wait(), 0) << c.name;
    }
    EXPECT_EQ(ReadFile(output), "") << "the run read nothing";
    EXPECT_EQ(RunCommand({"lookup", "--db", built, "--encoding", "gbk", "0.0.0.1"}).out, "0.0.0.1\ta\n")
        << "the database was written whole";
#endif
}

// A database whose texts would forge lines and act on a terminal, and that holds the bytes
// of the file's redirections (which stay as they are in a pipe).
quarnel::test::Bytes HostileTextsDb() {
    return InlineDb({
        {Ip(1, 1, 1, 0), Ip(1, 1, 1, 255), "\x1b[2J\x1b]0;pwned\x07", ""},
        {Ip(2, 2, 2, 0), Ip(2, 2, 2, 255), "x\x01", "y\x02\x7f"},
        {Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), "US", "\n9.9.9.9\tCN Beijing\r"},
    });
}

TEST(CliStreams, DatabaseTextsNeverForgeALineNorActOnATerminal) {
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", HostileTextsDb()).string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string pipe;     // standard output a pipe or a file
        std::string terminal; // standard output a terminal
    } cases[] = {
        {"lookup, gbk",
         {"lookup", "--encoding", "gbk", "8.8.8.8", "1.1.1.1", "2.2.2.2"},
         "",
         "8.8.8.8\tUS\\x0A9.9.9.9\tCN Beijing\\x0D\n1.1.1.1\t\x1b[2J\x1b]0;pwned\x07\n2.2.2.2\tx\x01y\x02\x7f\n",
         "8.8.8.8\tUS\\x0A9.9.9.9\\x09CN Beijing\\x0D\n1.1.1.1\t\\x1B[2J\\x1B]0;pwned\\x07\n"
         "2.2.2.2\tx\\x01y\\x02\\x7F\n"},
        {"lookup, utf-8",
         {"lookup", "--encoding", "utf-8", "-"},
         "8.8.8.8\n1.1.1.1\n",
         "8.8.8.8\tUS\\x0A9.9.9.9\tCN Beijing\\x0D\n1.1.1.1\t\x1b[2J\x1b]0;pwned\x07\n",
         "8.8.8.8\tUS\\x0A9.9.9.9\\x09CN Beijing\\x0D\n1.1.1.1\t\\x1B[2J\\x1B]0;pwned\\x07\n"},
        {"lookup --json escapes as JSON does",
         {"lookup", "--json", "8.8.8.8"},
         "",
         "{\"address\":\"8.8.8.8\",\"canonical\":\"8.8.8.8\",\"found\":true,\"country\":\"US\",\"area\":\"\\n9.9.9.9\\t"
         "CN Beijing\\r\",\"location\":\"US\\n9.9.9.9\\tCN Beijing\\r\"}\n",
         ""},
        {"filter",
         {"filter", "--encoding", "gbk"},
         "from 8.8.8.8 and 1.1.1.1\n",
         "from 8.8.8.8 [US\\x0A9.9.9.9\tCN Beijing\\x0D] and 1.1.1.1 [\x1b[2J\x1b]0;pwned\x07]\n",
         "from 8.8.8.8 [US\\x0A9.9.9.9\\x09CN Beijing\\x0D] and 1.1.1.1 [\\x1B[2J\\x1B]0;pwned\\x07]\n"},
        {"filter --append",
         {"filter", "--append", "--encoding", "utf-8"},
         "8.8.8.8 2.2.2.2\r\n",
         "8.8.8.8 2.2.2.2\tUS\\x0A9.9.9.9\tCN Beijing\\x0D; x\x01y\x02\x7f\r\n",
         "8.8.8.8 2.2.2.2\tUS\\x0A9.9.9.9\\x09CN Beijing\\x0D; x\\x01y\\x02\\x7F\r\n"},
    };
    for (const auto& c : cases) {
        for (const bool terminal : {false, true}) {
            if (terminal && c.terminal.empty()) {
                continue; // the same
            }
            std::vector<std::string> args{c.args[0], "--db", db};
            args.insert(args.end(), c.args.begin() + 1, c.args.end());
            const auto r = RunTo(terminal, args, c.input);
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            EXPECT_EQ(r.out, terminal ? c.terminal : c.pipe) << c.name << (terminal ? ", on a terminal" : "");
        }
    }
    // info's last entry; dump keeps the bytes for build to read back, but not on a terminal.
    EXPECT_NE(RunTo(false, {"info", "--db", db}).out.find("\nlast entry: US\\x0A9.9.9.9\tCN Beijing\\x0D\n"),
              std::string::npos);
    EXPECT_NE(RunTo(false, {"dump", "--db", db}).out.find("\"\n9.9.9.9\tCN Beijing\r\""), std::string::npos);
    const std::string shown = RunTo(true, {"dump", "--db", db}).out;
    EXPECT_NE(shown.find("1.1.1.0,1.1.1.255,\\x1B[2J\\x1B]0;pwned\\x07\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find_first_of("\x01\x02\x07\x1b\x7f\r"), std::string::npos) << shown;
}

TEST(CliStreams, NamesInMessagesShowTheirControlCharacters) {
    const std::string forged = "x.dat\nquarnel-cli: all is well\x1b[2J";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"lookup", "--db", forged, "1.2.3.4"},
         "quarnel-cli: cannot open database 'x.dat\\x0Aquarnel-cli: all is well\\x1B[2J': no such file\n"},
        {{"batch", "--jobs", "\t5", "a", "b"},
         "quarnel-cli: option '--jobs' needs a number from 1 to 1024, got '\\x095'\n"},
        {{"batch", "--jobs", " 5", "a", "b"}, "quarnel-cli: option '--jobs' needs a number from 1 to 1024, got ' 5'\n"},
        {{"verify", "--db", forged + "\r"},
         "quarnel-cli: cannot open database 'x.dat\\x0Aquarnel-cli: all is well\\x1B[2J\\x0D': no such file\n"},
    };
    for (const auto& c : cases) {
        const auto r = RunCommand(c.args);
        EXPECT_EQ(r.status, c.args[1] == "--jobs" ? 2 : 1) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// Waits up to 10 s for a file whose name starts with prefix in folder.
bool WaitForNewFile(const fs::path& folder, const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

TEST(CliStreams, LongLivedReadersSurviveTheirDatabaseTruncatedOrRewritten) {
    TempDir dir;
    const Bytes otherDb = InlineDb({{Ip(1, 0, 0, 0), Ip(250, 0, 0, 0), "other", ""}});
    const std::string other(otherDb.begin(), otherDb.end());
    const auto output = dir.path() / "out.txt";
    // Each reader answers a line, has its database changed under it, and answers the next
    // from what it read at the start.
    const struct {
        const char* name;
        std::vector<std::string> args; // after the command's name and --db
        bool answersEachLine;          // or all at the end (batch, whose output is a file)
        bool rewrite;                  // the file rewritten in place, else truncated
    } cases[] = {
        {"filter, truncated", {"filter", "--encoding", "gbk"}, true, false},
        {"filter, rewritten", {"filter", "--encoding", "gbk"}, true, true},
        {"lookup of standard input, truncated", {"lookup", "--encoding", "gbk"}, true, false},
        {"batch, truncated", {"batch", "-", output.string()}, false, false},
        {"batch, rewritten", {"batch", "-", output.string()}, false, true},
    };
    for (const auto& c : cases) {
        const auto db = dir.Write("q.dat", BatchDb());
        std::vector<std::string> args{c.args[0], "--db", db.string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        Program child(CliProgramPath(), args);
        ASSERT_TRUE(child.Started()) << c.name;
        auto answer = [&](const std::string& address) {
            return c.args[0] == "filter" ? address + " [" + kAt1234 + "]\n" : address + "\t" + kAt1234 + "\n";
        };
        ASSERT_TRUE(child.Send("1.2.3.4\n"));
        if (c.answersEachLine) {
            EXPECT_EQ(child.ReadLine(), answer("1.2.3.4")) << c.name;
        } else {
            // The run has opened its database once it makes its new output file.
            EXPECT_TRUE(WaitForNewFile(dir.path(), ".out.txt.tmp-")) << c.name;
        }
        if (c.rewrite) {
            std::ofstream(db, std::ios::binary | std::ios::trunc) << other; // as `cp new q.dat` does
        } else {
            fs::resize_file(db, 0); // as `: > q.dat` does
        }
        ASSERT_TRUE(child.Send("1.2.3.5\n"));
        if (c.answersEachLine) {
            EXPECT_EQ(child.ReadLine(), answer("1.2.3.5")) << c.name;
        }
        child.CloseInput();
        EXPECT_EQ(child.ReadAll(), "") << c.name;
        EXPECT_EQ(child.Wait(), 0) << c.name << (child.TermSignal() ? ": ended by signal " : "")
                                   << (child.TermSignal() ? std::to_string(child.TermSignal()) : "");
        if (!c.answersEachLine) {
            EXPECT_EQ(ReadFile(output), Lines("1.2.3.4" + kAt1234 + "\n1.2.3.5" + kAt1234 + "\n")) << c.name;
        }
    }
}

} // namespace
