// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// libquarnel on eight threads in the thread leg's program (threaded_tests): the C test's
// own check (threads.c), on the demo database when the build has it, else on a large
// database of our own.
#include "large_db.h"
#include "threads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace quarnel::test;

TEST(LibraryThreads, EightThreadsOnOneHandleGiveTheSingleThreadAnswers) {
    const TempDir dir;
    std::string db = QUARNEL_DEMO_DB;
    if (!std::filesystem::exists(db)) {
        db = dir.Write("large.dat", LargeDb(200000, 7)).string();
    }
    EXPECT_EQ(quarnel_test_threads(db.c_str(), 8), 0) << "answers on eight threads that differ from one thread's";
}
