// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Hostile batch inputs and outputs, each a table row: binary data, invalid code page 936
// sequences, a 100 MB line without a newline, names with spaces and Chinese characters,
// outputs that cannot be written. Every row ends as output lines of the fallback text or
// the location, or as a clear reason, never a crash or a hang, and never a changed input.
#include "batch_db.h"
#include "batch_run.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnel::test;
using quarnel::BatchReason;
namespace fs = std::filesystem;

namespace {

class HostileBatch : public ::testing::Test {
protected:
    void SetUp() override { db = dir.Write("qqwry.dat", BatchDb()); }

    // Runs from input to output; checks that the input is unchanged.
    int Run(const fs::path& input, const fs::path& output, BatchReason* reason) {
        const std::string before = ReadFile(input);
        const int done = quarnel::RunBatchOnFiles(input, output, db.string().c_str(), {}, reason);
        EXPECT_EQ(ReadFile(input), before) << "the input " << input << " was changed";
        return done;
    }

    TempDir dir;
    fs::path db;
};

// The output that the line rules give, with the location texts of BatchDb.
struct Row {
    const char* name;
    std::string input;
    std::string output; // lines end in "\n" here, the platform's line end in the file
};

TEST_F(HostileBatch, BinaryAndInvalidTextGiveTheFallbackLineByLine) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b) {
        if (b != '\n' && b != '\r' && b != 0x1A && b != 0) {
            everyByte.push_back(static_cast<char>(b));
        }
    }
    const Row rows[] = {
        {"every byte but the line ends, NUL and 0x1A", everyByte + "\n", everyByte + kFallback + "\n"},
        {"NUL bytes: the line ends at the first", std::string("1.2.3.4\0garbage\n\0\n", 18),
         "1.2.3.4" + kAt1234 + "\n" + kFallback + "\n"},
        {"0x1A ends the input, even inside binary data",
         "5.6.7.8\n\x80\x1A"
         "1.2.3.4\n",
         "5.6.7.8" + kAt5678 + "\n\x80" + kFallback + "\n"},
        {"a lead byte at the end of a line", "\x81\n\xFE\r\n", "\x81" + kFallback + "\n\xFE" + kFallback + "\n"},
        {"lead bytes before an invalid trail byte and before a line end", "\x81\x20\x81\x7F\xFF\xFF\x80\r\r\n",
         "\x81\x20\x81\x7F\xFF\xFF\x80\r" + kFallback + "\n"},
        {"an address followed by half a character", "1.2.3.4\xB1\n", "1.2.3.4\xB1" + kFallback + "\n"},
        {"a lone CR between two addresses", "1.2.3.4\r5.6.7.8\n", "1.2.3.4\r5.6.7.8" + kFallback + "\n"},
    };
    for (const auto& row : rows) {
        const fs::path in = dir.Write("in.txt", row.input);
        const fs::path out = dir.path() / "out.txt";
        BatchReason reason = BatchReason::Stopped;
        EXPECT_EQ(Run(in, out, &reason), 1) << row.name;
        EXPECT_EQ(reason, BatchReason::None) << row.name;
        EXPECT_EQ(ReadFile(out), Lines(row.output)) << row.name;
    }
}

TEST_F(HostileBatch, AHundredMegabyteLineWithoutANewline) {
    const Watchdog watchdog(120);
    // An address, then a hole to 100 MB: the file is sparse, so it is made at once, while
    // the run still reads every byte and holds the whole line.
    const fs::path in = dir.Write("long.txt", std::string_view("1.2.3.4"));
    fs::resize_file(in, 100'000'000);
    const fs::path out = dir.path() / "out.txt";
    BatchReason reason = BatchReason::Stopped;
    EXPECT_EQ(quarnel::RunBatchOnFiles(in, out, db.string().c_str(), {}, &reason), 1);
    EXPECT_EQ(reason, BatchReason::None);
    EXPECT_EQ(ReadFile(out), Lines("1.2.3.4" + kAt1234 + "\n")) << "the line's text ends at its first NUL";
    EXPECT_EQ(fs::file_size(in), 100'000'000u) << "the input is unchanged";
}

// The input and output reach the run as filesystem paths, so on Windows too a name
// outside the ANSI code page is read and written.
TEST_F(HostileBatch, NamesWithSpacesAndChineseCharacters) {
    const fs::path folder = dir.path() / fs::u8path("批量 查询 folder");
    fs::create_directory(folder);
    const fs::path in = folder / fs::u8path("输入 地址.txt");
    const fs::path out = folder / fs::u8path("输出 结果 (1).txt");
    std::ofstream(in, std::ios::binary) << "1.2.3.4\n5.6.7.8";
    BatchReason reason = BatchReason::Stopped;
    EXPECT_EQ(Run(in, out, &reason), 1);
    EXPECT_EQ(ReadFile(out), Lines("1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n"));
#ifndef _WIN32 // the database is opened by its narrow name, in the ANSI code page on Windows
    // The database under such a name too.
    const fs::path db2 = folder / fs::u8path("地址 库.dat");
    fs::copy_file(db, db2);
    EXPECT_EQ(quarnel::RunBatchOnFiles(in, out, db2.c_str(), {}, &reason), 1);
    EXPECT_EQ(ReadFile(out), Lines("1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n"));
#endif
}

TEST_F(HostileBatch, AnOutputUnderARegularFileFailsAndTouchesNothing) {
    const fs::path in = dir.Write("in.txt", "1.2.3.4\n");
    const fs::path file = dir.Write("plain.txt", "a regular file\n");
    BatchReason reason = BatchReason::None;
    EXPECT_EQ(Run(in, file / "out.txt", &reason), 0);
    EXPECT_EQ(reason, BatchReason::OutputUnwritable);
    EXPECT_EQ(ReadFile(file), "a regular file\n");
}

TEST_F(HostileBatch, AnOutputInAReadOnlyFolderFailsAndTouchesNothing) {
    const fs::path in = dir.Write("in.txt", "1.2.3.4\n");
    const fs::path folder = dir.path() / "read-only";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Root (as in CI) writes into a read-only folder all the same: see whether this one can.
    const fs::path probe = folder / "probe";
    if (std::ofstream(probe).is_open()) {
        fs::remove(probe);
        GTEST_SKIP() << "this process can write into a read-only folder (it runs as root, or the system "
                        "does not enforce it); AnOutputUnderARegularFileFailsAndTouchesNothing covers the failure";
    }
    BatchReason reason = BatchReason::None;
    EXPECT_EQ(Run(in, folder / "out.txt", &reason), 0);
    EXPECT_EQ(reason, BatchReason::OutputUnwritable);
    EXPECT_FALSE(fs::exists(folder / "out.txt"));
}

} // namespace
