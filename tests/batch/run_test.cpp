// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run: the edge cases of the line rules as one table of input bytes to output
// bytes, the line reader's bound for every line ending, the progress callback, and the
// mends on real files (same file, also through two mounts, missing input, an output that
// cannot be written, the output as a new file renamed into place).
#include "batch_db.h"
#include "batch_run.h"
#include "line_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quarnel;
using namespace quarnel::test;
namespace fs = std::filesystem;

namespace {

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = BatchDb();
        ASSERT_EQ(locator.OpenBuffer(bytes.data(), bytes.size()), 1);
    }
    // Runs over streams; returns the output bytes and sets *result and *reason.
    std::string Run(const std::string& input, const BatchOptions& options = {}, int* result = nullptr,
                    BatchReason* reason = nullptr) {
        std::istringstream in(input);
        std::ostringstream out;
        BatchReason why = BatchReason::Stopped;
        const int r = RunBatchOnStreams(in, out, locator, options, &why);
        if (result) {
            *result = r;
        }
        if (reason) {
            *reason = why;
        }
        EXPECT_TRUE(!result || r == 1 || why != BatchReason::None) << "a failure comes with its reason";
        return out.str();
    }
    Bytes bytes;
    CIpLocator locator;
};

TEST_F(BatchRun, LineRulesInputBytesToOutputBytes) {
    using namespace std::string_literals;
    const std::string two = "1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n";
    const std::string chunkFill(64 * 1024 - 1, 'x'); // puts the next byte last in the first read block
    const std::string longLine(3 * 1024 * 1024 + 7, '7');
    struct Case {
        const char* name;
        std::string input;
        std::string expected; // with "\n" for the platform's line end
    };
    const Case cases[] = {
        {"two lines, each the address and its text", "1.2.3.4\n5.6.7.8\n", two},
        {"an empty input", "", ""},
        {"empty lines are skipped, order kept", "\n1.2.3.4\n\n\n5.6.7.8\n\n", two},
        {"a last line without a newline", "1.2.3.4\n5.6.7.8", two},
        {"CR LF reads as LF", "1.2.3.4\r\n5.6.7.8\r\n", two},
        {"only line ends", "\r\n\n\r\n", ""},
        {"a trailing space stays, then the fallback", "1.2.3.4 \n", "1.2.3.4 " + kFallback + "\n"},
        {"a line longer than 15 bytes in full", "1.2.3.4.5.6.7.8.9\n", "1.2.3.4.5.6.7.8.9" + kFallback + "\n"},
        {"a first byte NUL: the fallback alone", "\0abc\n1.2.3.4\n"s, kFallback + "\n1.2.3.4" + kAt1234 + "\n"},
        {"the line ends at its first NUL", "1.2.3.4\0junk\n"s, "1.2.3.4" + kAt1234 + "\n"},
        {"a lone CR stays in the line", "1.2.3.4\r5.6.7.8\n", "1.2.3.4\r5.6.7.8" + kFallback + "\n"},
        {"a CR at the very end stays", "1.2.3.4\r", "1.2.3.4\r" + kFallback + "\n"},
        {"CR CR LF keeps one CR", "1.2.3.4\r\r\n", "1.2.3.4\r" + kFallback + "\n"},
        {"LF CR LF is a line and an empty line", "1.2.3.4\n\r\n5.6.7.8", two},
        {"0x1A ends the input",
         "1.2.3.4\n\x1A"
         "5.6.7.8\n",
         "1.2.3.4" + kAt1234 + "\n"},
        {"0x1A ends the last line", "1.2.3.4\x1A\n5.6.7.8\n", "1.2.3.4" + kAt1234 + "\n"},
        {"a CR before 0x1A stays", "1.2.3.4\r\x1A", "1.2.3.4\r" + kFallback + "\n"},
        {"invalid bytes pass as they are", "\xFF\xFE\x81\n", "\xFF\xFE\x81" + kFallback + "\n"},
        {"the text is cut at the filler marker", "9.9.9.9\n", "9.9.9.9Edge \n"},
        {"CR LF split across two read blocks", chunkFill + "\r\n1.2.3.4\n",
         chunkFill + kFallback + "\n1.2.3.4" + kAt1234 + "\n"},
        {"a lone CR last in a read block", chunkFill + "\r1.2.3.4\n", chunkFill + "\r1.2.3.4" + kFallback + "\n"},
        {"a line of several megabytes without a newline", longLine, longLine + kFallback + "\n"},
        {"a long line that begins like an address is none", "001.002.003.004" + longLine + "\n",
         "001.002.003.004" + longLine + kFallback + "\n"},
        {"a long line with a NUL after an address is that address", "1.2.3.4"s + '\0' + longLine + "\n5.6.7.8",
         "1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n"},
    };
    for (const auto& c : cases) {
        int result = 0;
        BatchReason reason = BatchReason::Stopped;
        const std::string out = Run(c.input, {}, &result, &reason);
        EXPECT_EQ(result, 1) << c.name;
        EXPECT_EQ(reason, BatchReason::None) << c.name;
        EXPECT_TRUE(out == Lines(c.expected)) << c.name << ": got " << ::testing::PrintToString(out.substr(0, 200));
    }
}

TEST(BatchLineReader, NoLineIsHeldLongerThanTwoReadsWhateverItsLineEnds) {
    // Lone CRs stay in the line: an input of them never meets the end of a read without a
    // break before it, and every read of the first may end in one.
    const std::size_t reads = 3;
    std::string crEnded;
    while (crEnded.size() < reads * TextLineReader::kChunkSize) {
        crEnded += "192.168.100.200\r"; // 16 bytes: every read ends in a CR
    }
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"addresses each ended by a lone CR", crEnded},
        {"nothing but CRs", std::string(reads * TextLineReader::kChunkSize, '\r')},
        {"no line end at all", std::string(reads * TextLineReader::kChunkSize, 'x')},
        {"CRs before one LF", std::string(reads * TextLineReader::kChunkSize, '\r') + "\n"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        TextLineReader reader(in);
        std::string_view line;
        std::string joined;
        std::size_t longest = 0;
        TextLineReader::Status status;
        while ((status = reader.Next(&line)) == TextLineReader::Status::Piece ||
               status == TextLineReader::Status::Line) {
            longest = std::max(longest, line.size());
            joined.append(line);
        }
        EXPECT_EQ(status, TextLineReader::Status::End) << c.name;
        EXPECT_LE(longest, 2 * TextLineReader::kChunkSize) << c.name;
        // The pieces are the line: a CR LF at the end is the one line end.
        const std::string whole = c.input.back() == '\n' ? c.input.substr(0, c.input.size() - 2) : c.input;
        EXPECT_TRUE(joined == whole) << c.name;
    }
}

TEST_F(BatchRun, Utf8ConvertsOnlyTheLocationTexts) {
    BatchOptions options;
    options.locationEncoding = quarnel::Encoding::Utf8;
    EXPECT_EQ(Run("1.2.3.4\n\xFF\n5.6.7.8\n", options), Lines("1.2.3.4中国北京市\n\xFF未知数据\n5.6.7.8中国电信\n"));
}

TEST_F(BatchRun, ProgressEveryFewThousandLinesAndAtTheEnd) {
    std::string input;
    for (int i = 0; i < 10000; ++i) {
        input += "1.2.3.4\n";
    }
    std::vector<BatchProgress> calls;
    BatchOptions options;
    options.inputSize = input.size();
    options.progress = [&](const BatchProgress& p) {
        calls.push_back(p);
        return true;
    };
    int result = 0;
    Run(input, options, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].lines, kBatchProgressLines);
    EXPECT_EQ(calls[1].lines, 2 * kBatchProgressLines);
    EXPECT_EQ(calls[2].lines, 10000u);
    EXPECT_EQ(calls[2].bytesRead, input.size());
    EXPECT_EQ(calls[2].inputSize, input.size());

    // Stopping: the lines done so far are written, and the run fails as stopped.
    options.progress = [](const BatchProgress&) { return false; };
    BatchReason reason = BatchReason::None;
    const std::string out = Run(input, options, &result, &reason);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reason, BatchReason::Stopped);
    EXPECT_EQ(out.size(), kBatchProgressLines * ("1.2.3.4" + kAt1234 + kNl).size());
}

TEST_F(BatchRun, ReasonsHaveSentences) {
    for (auto r : {BatchReason::None, BatchReason::InputUnreadable, BatchReason::OutputUnwritable,
                   BatchReason::SameFile, BatchReason::OutputIsDatabase, BatchReason::Stopped}) {
        EXPECT_GT(std::string(BatchReasonText(r)).size(), 10u);
    }
    EXPECT_STREQ(BatchReasonText(BatchReason::SameFile), "the input file and the output file are the same file");
}

// The mends, on real files through the dialog's entry.
class BatchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        db = dir.Write("qqwry.dat", BatchDb());
        input = dir.Write("in.txt", kInput);
    }
    int Run(const fs::path& in, const fs::path& out, BatchReason* reason, const fs::path& database = {}) {
        const std::string dbPath = (database.empty() ? db : database).string();
        return RunBatchOnFiles(in, out, dbPath.c_str(), {}, reason);
    }
    const std::string kInput = "1.2.3.4\r\n\r\n5.6.7.8\r\n";
    TempDir dir;
    fs::path db;
    fs::path input;
};

TEST_F(BatchFiles, WritesTheOutputAndTruncatesAnOldOne) {
    const auto out = dir.Write("out.txt", std::string(100000, 'o'));
    BatchReason reason = BatchReason::Stopped;
    EXPECT_EQ(Run(input, out, &reason), 1);
    EXPECT_EQ(reason, BatchReason::None);
    EXPECT_EQ(ReadFile(out), Lines("1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n"));
    EXPECT_EQ(ReadFile(input), kInput);
}

TEST_F(BatchFiles, AMissingDatabaseGivesTheFallbackTexts) {
    const auto out = dir.path() / "out.txt";
    BatchReason reason = BatchReason::Stopped;
    EXPECT_EQ(Run(input, out, &reason, dir.path() / "none.dat"), 1);
    EXPECT_EQ(ReadFile(out), Lines("1.2.3.4" + kFallback + "\n5.6.7.8" + kFallback + "\n"));
}

TEST_F(BatchFiles, RefusesToWriteOverItsInput) {
    const auto hard = dir.path() / "hard.txt";
    fs::create_hard_link(input, hard);
    fs::create_directory(dir.path() / "sub");
    std::vector<fs::path> outputs = {input, hard, dir.path() / "sub" / ".." / "in.txt"};
#ifdef _WIN32
    outputs.push_back(dir.path() / "IN.TXT"); // names are not case-sensitive there
    const auto& link = hard;                  // MinGW's std::filesystem cannot make symbolic links
#else
    const auto soft = dir.path() / "soft.txt";
    fs::create_symlink(input, soft);
    outputs.push_back(soft);
    const auto& link = soft;
#endif
    for (const auto& out : outputs) {
        BatchReason reason = BatchReason::None;
        EXPECT_EQ(Run(input, out, &reason), 0) << out;
        EXPECT_EQ(reason, BatchReason::SameFile) << out;
        EXPECT_EQ(ReadFile(input), kInput) << "the input is unchanged after " << out;
    }
    // Also with the link as the input and the file itself as the output.
    BatchReason reason = BatchReason::None;
    EXPECT_EQ(Run(link, input, &reason), 0);
    EXPECT_EQ(reason, BatchReason::SameFile);
    EXPECT_EQ(ReadFile(input), kInput);
}

TEST_F(BatchFiles, RefusesToWriteOverTheDatabase) {
    const std::string before = ReadFile(db);
    BatchReason reason = BatchReason::None;
    EXPECT_EQ(Run(input, db, &reason), 0);
    EXPECT_EQ(reason, BatchReason::OutputIsDatabase);
    EXPECT_EQ(ReadFile(db), before);
}

TEST_F(BatchFiles, AnInputThatCannotBeReadLeavesTheOutputAlone) {
    const auto fresh = dir.path() / "fresh.txt";
    const auto old = dir.Write("old.txt", "keep me\n");
    const fs::path inputs[] = {dir.path() / "missing.txt", dir.path()}; // no such file; a folder
    for (const auto& in : inputs) {
        BatchReason reason = BatchReason::None;
        EXPECT_EQ(Run(in, fresh, &reason), 0) << in;
        EXPECT_EQ(reason, BatchReason::InputUnreadable) << in;
        EXPECT_FALSE(fs::exists(fresh)) << "no output is created for " << in;
        EXPECT_EQ(Run(in, old, &reason), 0) << in;
        EXPECT_EQ(ReadFile(old), "keep me\n") << "the old output is not truncated for " << in;
    }
}

TEST(BatchRefusals, OneFileSeenThroughTwoMountsIsRefusedToo) {
    // An overlay shows its upper layer's file with the same inode on another device.
    const FileIdentity file{true, 1, 42, 1000, 123456789};
    FileIdentity acrossMounts = file;
    acrossMounts.volume = 2;
    FileIdentity changed = acrossMounts;
    changed.modified += 1;
    FileIdentity resized = acrossMounts;
    resized.size += 1;
    const struct {
        const char* name;
        FileIdentity output;
        BatchReason asInput;    // the output against the input
        BatchReason asDatabase; // the output against the database
    } cases[] = {
        {"the same file", file, BatchReason::SameFile, BatchReason::OutputIsDatabase},
        {"one inode, size and time on two devices", acrossMounts, BatchReason::SameFileAcrossMounts,
         BatchReason::OutputIsDatabaseAcrossMounts},
        {"another modification time", changed, BatchReason::None, BatchReason::None},
        {"another size", resized, BatchReason::None, BatchReason::None},
        {"an unknown file", FileIdentity{}, BatchReason::None, BatchReason::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusedOutput(c.output, file, FileIdentity{}), c.asInput) << c.name;
        EXPECT_EQ(RefusedOutput(c.output, FileIdentity{}, file), c.asDatabase) << c.name;
    }
}

// The run of the command line, which writes its output as a new file renamed into place.
int RunAsNewFile(const fs::path& in, const fs::path& out, const fs::path& db, BatchReason* reason,
                 const BatchProgressFn& progress = {}) {
    CIpLocator locator;
    locator.OpenCopy(db.string().c_str());
    BatchOptions options;
    options.outputAsNewFile = true;
    options.progress = progress;
    return RunBatchOnFiles(in, out, locator, db, options, reason);
}

// Names in the folder that are no file of the test's: a new file left behind.
std::vector<std::string> LeftBehind(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            left.push_back(entry.path().filename().string());
        }
    }
    return left;
}

TEST_F(BatchFiles, AsANewFileAFailedRunLeavesTheOldOutputAsItWas) {
    std::string many;
    for (std::uint64_t i = 0; i < 2 * kBatchProgressLines; ++i) {
        many += "1.2.3.4\n";
    }
    const auto manyLines = dir.Write("many.txt", many);
    const auto out = dir.Write("out.txt", "keep me\n");
    BatchReason reason = BatchReason::None;
    EXPECT_EQ(RunAsNewFile(manyLines, out, db, &reason, [](const BatchProgress&) { return false; }), 0);
    EXPECT_EQ(reason, BatchReason::Stopped);
    EXPECT_EQ(ReadFile(out), "keep me\n");
    EXPECT_TRUE(LeftBehind(dir.path()).empty()) << LeftBehind(dir.path())[0];
    // A run that succeeds replaces it whole.
    EXPECT_EQ(RunAsNewFile(input, out, db, &reason), 1);
    EXPECT_EQ(ReadFile(out), Lines("1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n"));
    EXPECT_TRUE(LeftBehind(dir.path()).empty());
}

#ifndef _WIN32 // links and modes as POSIX has them
TEST_F(BatchFiles, AsANewFileTheOutputKeepsItsModeAndItsLink) {
    const std::string expected = Lines("1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n");
    const auto target = dir.Write("target.txt", "old\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const auto link = dir.path() / "link.txt";
    fs::create_symlink(target, link);
    const auto other = dir.path() / "other.txt";
    fs::create_hard_link(target, other);
    BatchReason reason = BatchReason::None;
    ASSERT_EQ(RunAsNewFile(input, link, db, &reason), 1);
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(ReadFile(target), expected) << "the file it leads to is replaced";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(other), "old\n") << "another hard link keeps the old content";
    // A device is written in place.
    ASSERT_EQ(RunAsNewFile(input, "/dev/null", db, &reason), 1);
    EXPECT_TRUE(LeftBehind(dir.path()).empty());
}
#endif

TEST_F(BatchFiles, AnOutputThatCannotBeWrittenIsAFailure) {
    std::string big;
    for (int i = 0; i < 50000; ++i) {
        big += "1.2.3.4\n";
    }
    const auto bigInput = dir.Write("big.txt", big);
    struct Case {
        fs::path input;
        fs::path output;
    };
    std::vector<Case> cases = {{input, dir.path() / "no" / "such" / "folder.txt"}, {input, dir.path()}};
    if (fs::exists("/dev/full")) {
        cases.push_back({input, "/dev/full"});    // fails when the output is closed
        cases.push_back({bigInput, "/dev/full"}); // fails while writing
    }
    for (const auto& c : cases) {
        BatchReason reason = BatchReason::None;
        EXPECT_EQ(Run(c.input, c.output, &reason), 0) << c.output << " from " << c.input;
        EXPECT_EQ(reason, BatchReason::OutputUnwritable) << c.output;
    }
}

} // namespace
