// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Hostile paths, on POSIX systems: what stands where a database should be (other kinds of
// file, links, a file nobody may read) fails to open with its reason and keeps no file
// open; a database replaced by rename under an open reader leaves it on the old file; a
// reader of a copy answers from what it read whatever becomes of its file.
#include "db_assembler.h"
#include "ip_locator.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace quarnel::test;
namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST(HostilePaths, WhatIsNoDatabaseFileFailsToOpenWithItsReason) {
    const Watchdog watchdog(60); // a FIFO must not block the open
    TempDir dir;
    const fs::path empty = dir.Write("empty.dat", std::string_view());
    const fs::path shortFile = dir.Write("short.dat", std::string_view("\x08\0\0\0\x08\0\0", 7));
    const fs::path folder = dir.path() / "folder.dat";
    fs::create_directory(folder);
    const fs::path fifo = dir.path() / "fifo.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path toFolder = dir.path() / "link-to-folder.dat";
    fs::create_directory_symlink(folder, toFolder);
    const fs::path dangling = dir.path() / "dangling.dat";
    fs::create_symlink(dir.path() / "nowhere", dangling);
    const fs::path underFile = empty / "qqwry.dat";
    struct Case {
        const char* what;
        fs::path path;
        LocatorError error;
    };
    const Case cases[] = {
        {"an empty file", empty, LocatorError::Empty},
        {"a file shorter than the header", shortFile, LocatorError::TooSmall},
        {"a directory", folder, LocatorError::NotRegularFile},
        {"a FIFO", fifo, LocatorError::NotRegularFile},
        {"a link to a directory", toFolder, LocatorError::NotRegularFile},
        {"a character device", "/dev/null", LocatorError::NotRegularFile},
        {"a dangling link", dangling, LocatorError::NotFound},
        {"a path under a regular file", underFile, LocatorError::NotFound},
        {"no file at all", dir.path() / "missing.dat", LocatorError::NotFound},
    };
    const auto descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        CIpLocator locator;
        EXPECT_EQ(locator.Open(c.path.c_str()), 0) << c.what;
        EXPECT_EQ(locator.GetLastError(), c.error) << c.what << ": " << LocatorErrorText(locator.GetLastError());
        EXPECT_EQ(locator.GetRecordCount(), 0u) << c.what;
        char b[kLocationBufferSize];
        GetLocationText(locator, "1.0.0.1", b);
        EXPECT_EQ(std::string(b), kFallback) << c.what;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a failed open keeps no file open";
}

TEST(HostilePaths, AnUnreadableFileFailsAsAccessDenied) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads any file whatever its mode";
    }
    TempDir dir;
    const fs::path path = dir.Write("qqwry.dat", InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "a", ""}}));
    fs::permissions(path, fs::perms::none);
    CIpLocator locator;
    EXPECT_EQ(locator.Open(path.c_str()), 0);
    EXPECT_EQ(locator.GetLastError(), LocatorError::AccessDenied);
}

TEST(HostilePaths, ADatabaseReplacedByRenameLeavesAnOpenReaderOnTheOldFile) {
    // How the builder replaces a database, and the safe way to update one under a
    // running reader: the reader keeps the file it mapped until it is closed. (Windows
    // refuses the rename while the file is open.)
    TempDir dir;
    const fs::path path = dir.Write("qqwry.dat", InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "old", ""}}));
    CIpLocator locator;
    ASSERT_EQ(locator.Open(path.c_str()), 1);
    const fs::path fresh = dir.Write("qqwry.dat.new", InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "new", ""}}));
    fs::rename(fresh, path);
    char b[kLocationBufferSize];
    GetLocationText(locator, "1.0.0.1", b);
    EXPECT_STREQ(b, "old");
    CIpLocator next;
    ASSERT_EQ(next.Open(path.c_str()), 1);
    GetLocationText(next, "1.0.0.1", b);
    EXPECT_STREQ(b, "new");
}

TEST(HostilePaths, ACopiedDatabaseAnswersAsBeforeWhateverBecomesOfItsFile) {
    // A mapped reader whose file is truncated dies by SIGBUS at its next lookup; one that
    // read a copy goes on answering from it.
    TempDir dir;
    const Bytes old = InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "old", ""}});
    const Bytes fresh = InlineDb({{Ip(1, 0, 0, 0), Ip(2, 0, 0, 255), "new", ""}});
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"truncated", [](const fs::path& p) { fs::resize_file(p, 0); }},
        {"rewritten in place", [&](const fs::path& p) { dir.Write(p.filename().string(), fresh); }},
        {"grown", [&](const fs::path& p) { fs::resize_file(p, fs::file_size(p) + 100000); }},
        {"removed", [](const fs::path& p) { fs::remove(p); }},
    };
    const std::size_t descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        const fs::path path = dir.Write("qqwry.dat", old);
        CIpLocator locator;
        ASSERT_EQ(locator.OpenCopy(path.c_str()), 1) << c.name;
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.name << ": the copy keeps no file open";
        c.change(path);
        char b[kLocationBufferSize];
        GetLocationText(locator, "1.0.0.1", b);
        EXPECT_STREQ(b, "old") << c.name;
        EXPECT_EQ(locator.LookupText("2.0.0.1", b, sizeof b), 0) << c.name;
        EXPECT_EQ(locator.Close(), 1) << c.name;
    }
    CIpLocator locator;
    EXPECT_EQ(locator.OpenCopy((dir.path() / "missing.dat").c_str()), 0);
    EXPECT_EQ(locator.GetLastError(), LocatorError::NotFound);
    EXPECT_EQ(locator.OpenCopy(dir.Write("empty.dat", "").c_str()), 0);
    EXPECT_EQ(locator.GetLastError(), LocatorError::Empty);
    EXPECT_EQ(locator.OpenCopy(dir.path().c_str()), 0);
    EXPECT_EQ(locator.GetLastError(), LocatorError::NotRegularFile);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

#endif // !_WIN32

} // namespace
