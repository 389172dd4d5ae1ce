// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch output of a committed input file against its committed expected output, the
// same on every platform but for the line end that each output line gets ("\r\n" on
// Windows). The input holds every text-mode rule: CR LF and LF line ends, empty lines, a
// lone CR that stays in its line, NUL bytes, a byte 0x1A that ends the input.
#include "batch_db.h"
#include "batch_run.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace {

TEST(BatchGolden, CommittedInputGivesTheCommittedOutput) {
    const std::filesystem::path data = QUARNEL_TEST_DATA_DIR;
    const std::string input = (data / "batch_text_mode.input").string();
    const std::string expected = ReadFile(data / "batch_text_mode.expected");
    ASSERT_FALSE(expected.empty()) << "cannot read the expected output under " << data;
    TempDir dir;
    const auto db = dir.Write("qqwry.dat", BatchDb());
    const auto out = dir.path() / "out.txt";
    BatchReason reason = BatchReason::Stopped;
    ASSERT_EQ(RunBatchOnFiles(input, out, db.string().c_str(), {}, &reason), 1);
    EXPECT_EQ(reason, BatchReason::None);
    EXPECT_EQ(ReadFile(out), Lines(expected));
}

} // namespace
