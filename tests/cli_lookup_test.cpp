// quarnel-cli lookup and info, in process through injected streams and end to end as a
// program: output bytes, exit statuses and messages.
#include "cli_test_util.h"
#include "command.h"
#include "db_assembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

using namespace quarnel::test;

namespace {

// Checks the command-line tool at two levels against a small database that SetUp writes afresh
// into a temporary directory for each test. The in-process tests call RunCommand, which hands back
// status, stdout and stderr separately. The last test uses RunProgram, which starts the built
// executable through a shell and reads a single pipe, so both streams arrive in out and err stays
// empty. Quote and RunProgram have one version per platform, because the shells differ in quoting
// and in how the exit status comes back.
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
    // An argument that yields no location still gets its own line, echoed as typed with the
    // fallback text, and the status stays 0.
    auto r = RunCommand({"lookup", "--db", db, "--encoding", "gbk", "1.0.0.1", "010.0.0.1", "junk"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1.0.0.1\t" + kChina + kTelecom + "\n010.0.0.1\t" + kFallback + "\njunk\t" + kFallback + "\n");
    EXPECT_EQ(r.err, "");

    r = RunCommand({"lookup", "--db=" + db, "--encoding=utf-8", "1.0.0.1", "2.0.0.1", "3.0.0.1"});
    EXPECT_EQ(r.out, "1.0.0.1\t中国电信\n2.0.0.1\t\xEF\xBF\xBD\xEF\xBF\xBD\n3.0.0.1\t未知数据\n");
}

TEST_F(CliLookup, EncodingFollowsTheLocaleByDefault) {
    // The last argument stands in for the locale: true yields UTF-8, false the database's own GBK
    // bytes.
    EXPECT_EQ(RunCommand({"lookup", "--db", db, "1.0.0.1"}, "", true).out, "1.0.0.1\t中国电信\n");
    EXPECT_EQ(RunCommand({"lookup", "--db", db, "1.0.0.1"}, "", false).out, "1.0.0.1\t" + kChina + kTelecom + "\n");
}

TEST_F(CliLookup, InfoDescribesTheDatabase) {
    auto r = RunCommand({"info", "--db", db});
    EXPECT_EQ(r.status, 0) << r.err;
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
    // The last two rows have valid arguments, so they get as far as opening the database and exit
    // 1; the rows before them fail on the command line with 2.
    const Case cases[] = {
        {{}, 2, "quarnel-cli: no command given (try 'quarnel-cli --help')\n"},
        {{"frobnicate"}, 2, "quarnel-cli: unknown command 'frobnicate' (try 'quarnel-cli --help')\n"},
        {{"lookup", "--db", db, "--json", "--encoding", "gbk"}, 2,
         "quarnel-cli: option '--json' writes UTF-8 and takes no '--encoding gbk'\n"},
        {{"lookup", "--json=yes", "1.2.3.4"}, 2, "quarnel-cli: option '--json' takes no value\n"},
        {{"lookup", "--colour", "1.2.3.4"}, 2, "quarnel-cli: unknown option '--colour'\n"},
        {{"lookup", "--db"}, 2, "quarnel-cli: option '--db' needs a value\n"},
        {{"lookup", "--encoding", "latin1", "1.2.3.4"}, 2, "quarnel-cli: unknown encoding 'latin1' (use gbk or utf-8)\n"},
        {{"lookup", "--db", missing, "1.2.3.4"}, 1, "quarnel-cli: cannot open database '" + missing + "': no such file\n"},
        {{"info", "--db", dir.path().string()}, 1,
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
    EXPECT_EQ(RunCommand({"lookup", "--help"}).status, 0);
}

// The real program, run through the platform's shell: the bytes on its stdout and its
// exit status.
#ifdef _WIN32
std::string Quote(const std::string& s) {
    // Nothing inside s is escaped, so it must not contain a double quote.
    return '"' + s + '"';
}

CliResult RunProgram(const std::string& arguments) {
    // The program sits next to this test in bin/.
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    const auto cli = std::filesystem::path(std::string(self, length)).parent_path() / "quarnel-cli.exe";
    // cmd /c drops the outermost pair of quotes, so the whole line gets one more.
    const std::string command = "\"" + Quote(cli.string()) + " " + arguments + " 2>&1\"";
    // Binary mode keeps the C runtime from turning CR LF into LF, which would hide a wrong line
    // end.
    FILE* pipe = _popen(command.c_str(), "rb");
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    return {_pclose(pipe), out, ""};
}
#else
std::string Quote(const std::string& s) {
    // Single quotes keep spaces and $ from the shell; s must not contain a single quote itself.
    return "'" + s + "'";
}

CliResult RunProgram(const std::string& arguments) {
    const std::string command = std::string(QUARNEL_CLI_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    // Reading to the end before pclose keeps a child with much output from blocking on a full
    // pipe.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    // pclose returns a wait status, not the exit code: on Linux, exit 2 arrives as 512 and
    // WEXITSTATUS turns it back into 2.
    const int raw = pclose(pipe);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out, ""};
}
#endif

TEST_F(CliLookup, ProgramPrintsTheExactBytes) {
    // The encoding is given explicitly so that the expected bytes don't depend on the locale the
    // test runs in.
    auto r = RunProgram("lookup --db " + Quote(db) + " --encoding gbk 1.0.0.9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1.0.0.9\t" + kChina + kTelecom + "\n");
    r = RunProgram("lookup --db " + Quote(db + "-missing") + " 1.0.0.9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "quarnel-cli: cannot open database '" + db + "-missing': no such file\n");
    EXPECT_EQ(RunProgram("").status, 2);
}

} // namespace
