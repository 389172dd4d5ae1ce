// quarnel-cli batch and filter: in process through injected streams (output bytes, exit
// statuses, messages), and as a program (standard input and output, /dev/full, memory
// that stays flat in the input's size, a filter that answers each line as it arrives).
#include "batch_fixture.h"
#include "cli_program.h"
#include "cli_test_util.h"
#include "command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
    struct Case {
        quarnel::cli::Args args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"batch", "--db", db, missing, output}, 1,
         "quarnel-cli: cannot open or read the input file '" + missing + "'\n"},
        {{"batch", "--db", db, input, link}, 1,
         "quarnel-cli: the input file and the output file are the same file ('" + input + "' and '" + link + "')\n"},
        {{"batch", "--db", db, input, db}, 1, "quarnel-cli: the output file is the database file '" + db + "'\n"},
        {{"batch", "--db", db, input, dir.path().string()}, 1,
         "quarnel-cli: cannot create or write the output file '" + dir.path().string() + "'\n"},
        {{"batch", "--db", missing, input, output}, 1,
         "quarnel-cli: cannot open database '" + missing + "': no such file\n"},
        {{"batch", "--db", db, input}, 2,
         "quarnel-cli: batch needs an INPUT and an OUTPUT ('-' for standard input or output)\n"},
        {{"batch", "--db", db, "--encoding", "latin1", input, output}, 2,
         "quarnel-cli: unknown encoding 'latin1' (use gbk or utf-8)\n"},
        {{"batch", "--fast", input, output}, 2, "quarnel-cli: unknown option '--fast'\n"},
        {{"batch", "--jobs", "0", input, output}, 2,
         "quarnel-cli: option '--jobs' needs a number from 1 to 1024, got '0'\n"},
        {{"batch", "--jobs=-2", input, output}, 2,
         "quarnel-cli: option '--jobs' needs a number from 1 to 1024, got '-2'\n"},
        {{"batch", "--jobs", "4x", input, output}, 2,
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

// The real program, with files as its standard input and output.
struct ChildResult {
    int status;
    long maxRssKiB;
};

#ifdef _WIN32
// A standard stream of the child: the named file (inheritable), or the NUL device.
HANDLE OpenStream(const std::string& path, bool write, bool append) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (!write) {
        return CreateFileA(path.empty() ? "NUL" : path.c_str(), GENERIC_READ, share, &inherit, OPEN_EXISTING, 0,
                           nullptr);
    }
    if (path.empty()) {
        return CreateFileA("NUL", GENERIC_WRITE, share, &inherit, OPEN_EXISTING, 0, nullptr);
    }
    return CreateFileA(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, share, &inherit,
                       append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts quarnel-cli (next to this test in bin/) with the given standard handles, which
// must be inheritable; the process handle, or null.
HANDLE StartProgram(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program = (fs::path(std::string(self, length)).parent_path() / "quarnel-cli.exe").string();
    std::string commandLine = QuoteArgument(program);
    for (const auto& a : args) {
        commandLine += " " + QuoteArgument(a);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

int WaitForProgram(HANDLE process) {
    DWORD code = static_cast<DWORD>(-1);
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

ChildResult RunProgram(const std::vector<std::string>& args, const std::string& stdinPath,
                       const std::string& stdoutPath, const std::string& stdoutMode = "w") {
    const HANDLE streams[] = {OpenStream(stdinPath, false, false), OpenStream(stdoutPath, true, stdoutMode == "a"),
                              OpenStream("", true, false)};
    ChildResult result{-1, 0};
    if (HANDLE process = StartProgram(args, streams[0], streams[1], streams[2])) {
        result.status = WaitForProgram(process);
        PROCESS_MEMORY_COUNTERS memory{};
        if (GetProcessMemoryInfo(process, &memory, sizeof memory)) {
            result.maxRssKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
        }
        CloseHandle(process);
    }
    for (HANDLE h : streams) {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    return result;
}
#else
ChildResult RunProgram(const std::vector<std::string>& args, const std::string& stdinPath,
                       const std::string& stdoutPath, const std::string& stdoutMode = "w") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!stdinPath.empty()) {
            const int fd = open(stdinPath.c_str(), O_RDONLY);
            dup2(fd, 0);
        }
        if (!stdoutPath.empty()) {
            const int flags = O_WRONLY | O_CREAT | (stdoutMode == "a" ? O_APPEND : O_TRUNC);
            const int fd = open(stdoutPath.c_str(), flags, 0644);
            dup2(fd, 1);
        }
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        std::vector<char*> argv;
        static std::string program = QUARNEL_CLI_PATH;
        argv.push_back(program.data());
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    struct rusage usage {};
    wait4(pid, &raw, 0, &usage);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, usage.ru_maxrss};
}
#endif

TEST_F(CliBatch, ProgramFailsOnAFullDiskAndGuardsItsStandardStreams) {
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(RunProgram({"batch", "--db", db, input, "/dev/full"}, "", "").status, 1);
        EXPECT_EQ(RunProgram({"batch", "--db", db, input, "-"}, "", "/dev/full").status, 1);
    }
    EXPECT_EQ(RunProgram({"batch", "--db", db, "-", "-"}, input, output).status, 0);
    EXPECT_EQ(ReadFile(output), kGbkOut);
    // Standard input or output that is the other end's file is refused as well.
    EXPECT_EQ(RunProgram({"batch", "--db", db, "-", input}, input, "").status, 1);
    EXPECT_EQ(RunProgram({"batch", "--db", db, input, "-"}, "", input, "a").status, 1);
    EXPECT_EQ(ReadFile(input), kInput);
}

// AddressSanitizer's memory for each thread grows with what the thread does, whatever the
// program's own memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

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
        const auto smallRun = RunProgram(args(small), "", "");
        const auto largeRun = RunProgram(args(large), "", "");
        ASSERT_EQ(smallRun.status, 0) << name;
        ASSERT_EQ(largeRun.status, 0) << name;
        // Every line of the large input was written with its text after it.
        // (On Windows each line end also gains a CR.)
        EXPECT_EQ(fs::file_size(output), fs::file_size(large) + 512 * (100 * kAt1234.size() + 900 * kFallback.size() +
                                                                       1000 * (kNl.size() - 1)))
            << name;
        if (smallRun.maxRssKiB == 0 || largeRun.maxRssKiB == 0) {
            GTEST_SKIP() << "the platform reports no peak memory of an ended child (Wine does not)";
        }
        if (kAddressSanitizer && jobs != jobOptions[0]) {
            continue; // its fake stacks and caches for each thread grow with the work; the normal build measures
        }
        EXPECT_LT(largeRun.maxRssKiB, smallRun.maxRssKiB + 4 * 1024)
            << name << ": peak RSS " << smallRun.maxRssKiB << " KiB for the small input, " << largeRun.maxRssKiB
            << " KiB for the large";
    }
}

TEST(CliFilterProgram, AnswersEachLineAsItArrives) {
    TempDir dir;
    const std::string db = dir.Write("qqwry.dat", BatchDb()).string();
    CliProgram child({"filter", "--db", db, "--encoding", "utf-8"});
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
