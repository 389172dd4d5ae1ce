// Hostile database files, each a table row: what an attacker or a broken download can put
// where the database should be. Every row ends as a clear open error or as answers that
// are the fallback text or exactly what the bytes say, never a crash, a hang or a read
// outside the file. (malformed_db_test.cpp holds the first round of broken headers and
// offsets; the rows here go further: a layout whose records are cut, header and count
// arithmetic at the 32-bit edge, the 16 MiB edge of 24-bit offsets, and real paths.)
#include "locator_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace quarnel::test;
namespace fs = std::filesystem;

namespace {

// A hang is a failure too: the process is stopped if one row takes this long.
class Watchdog {
public:
#ifndef _WIN32
    Watchdog() { alarm(60); }
    ~Watchdog() { alarm(0); }
#else
    Watchdog() {}  // no alarm() on Windows: ctest's timeout stands in
    ~Watchdog() {} // (user-provided, so that a watchdog counts as used)
#endif
};

void Put(Bytes& b, std::size_t at, std::string_view bytes) {
    if (b.size() < at + bytes.size()) {
        b.resize(at + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutNumber(Bytes& b, std::size_t at, std::uint32_t v, int width) {
    std::string s;
    for (int i = 0; i < width; ++i) {
        s.push_back(static_cast<char>(v >> (8 * i)));
    }
    Put(b, at, s);
}

std::string U24(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16)};
}

std::string U32(std::uint32_t v) {
    return U24(v) + static_cast<char>(v >> 24);
}

// A file with its index first: the header, one entry for 1.0.0.0 whose record starts at
// offset 15, and then the record's bytes as given. Cutting such a file cuts its records,
// not its index.
Bytes OneRecordAt15(std::string_view record) {
    Bytes b;
    PutNumber(b, 0, 8, 4);
    PutNumber(b, 4, 8, 4);
    PutNumber(b, 8, Ip(1, 0, 0, 0), 4);
    PutNumber(b, 12, 15, 3);
    Put(b, 15, record);
    return b;
}

const std::string kEnd = U32(Ip(1, 0, 0, 255)); // the record's end address

struct Row {
    const char* name;
    std::function<Bytes()> make;
    LocatorError openError;            // None when the file opens
    std::optional<std::string> answer; // what 1.0.0.1 shows; nothing: the fallback text
};

// Opens the bytes from an exact-size copy, so that AddressSanitizer sees a read past the end.
void Check(const Row& row) {
    const Watchdog watchdog;
    const Bytes bytes = row.make();
    CIpLocator locator;
    const int opened = locator.OpenBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(opened, row.openError == LocatorError::None ? 1 : 0) << row.name;
    EXPECT_EQ(locator.GetLastError(), row.openError) << row.name << ": " << LocatorErrorText(locator.GetLastError());
    char b[kLocationBufferSize];
    GetLocationText(locator, "1.0.0.1", b);
    EXPECT_EQ(std::string(b), row.answer.value_or(kFallback)) << row.name;
    for (const char* text : {"0.0.0.1", "1.0.0.0", "1.0.0.255", "1.0.1.0", "128.0.0.0", "255.255.255.254"}) {
        GetLocationText(locator, text, b);
        EXPECT_LT(std::strlen(b), kLocationBufferSize) << row.name << ", " << text;
    }
}

TEST(HostileDb, HeadersAndCountsAtTheEdgesOfTheirArithmetic) {
    const Bytes valid = OneRecordAt15(kEnd + std::string("ok\0", 3) + '\0');
    auto withHeader = [valid](std::uint32_t first, std::uint32_t last) {
        return [=] {
            Bytes b = valid;
            PutNumber(b, 0, first, 4);
            PutNumber(b, 4, last, 4);
            return b;
        };
    };
    const auto size = static_cast<std::uint32_t>(valid.size());
    const auto outside = LocatorError::IndexOutside;
    const Row rows[] = {
        {"the valid file", withHeader(8, 8), LocatorError::None, "ok"},
        {"the first entry starts at the end of the file", withHeader(size, size), outside, {}},
        {"the only entry sticks out of the file by one byte", withHeader(size - 6, size - 6), outside, {}},
        {"first + 7 wraps in 32 bits", withHeader(0xFFFFFFF9u, 0xFFFFFFFFu), outside, {}},
        {"both offsets at 2^32 - 1", withHeader(0xFFFFFFFFu, 0xFFFFFFFFu), outside, {}},
        {"count * 7 wraps to 3 in 32 bits (first 0, last 2^32 - 1)", withHeader(0, 0xFFFFFFFFu), outside, {}},
        {"last one below first", withHeader(9, 8), LocatorError::IndexWrapped, {}},
        {"last - first not a multiple of 7: no partial entry is read", withHeader(8, 14), LocatorError::None, "ok"},
        // The entry overlaps the header: start 0.0.0.4 from bytes 4..7, record 0 (none)
        // from bytes 8..10.
        {"the index inside the header, at offset 4", withHeader(4, 4), LocatorError::None, {}},
        {"the index at offset 1, over both header fields", withHeader(1, 1), LocatorError::None, {}},
    };
    for (const auto& row : rows) {
        Check(row);
    }
}

TEST(HostileDb, RecordsThatRunToTheEndOfTheFile) {
    auto record = [](std::string bytes) { return [bytes] { return OneRecordAt15(bytes); }; };
    using namespace std::string_literals;
    const Row rows[] = {
        {"a complete inline record", record(kEnd + "abc\0\0"s), LocatorError::None, "abc"},
        {"the record offset is the last byte", record("\xFF"), LocatorError::None, {}},
        {"the end address is cut after three bytes", record(kEnd.substr(0, 3)), LocatorError::None, {}},
        {"the end address and then nothing", record(kEnd), LocatorError::None, {}},
        {"a country text that runs to the end", record(kEnd + "abc"), LocatorError::None, {}},
        {"a country text whose NUL is the last byte: no area byte", record(kEnd + "abc\0"s), LocatorError::None, {}},
        {"an area text that runs to the end", record(kEnd + "abc\0def"s), LocatorError::None, {}},
        {"a full redirect cut inside its offset", record(kEnd + "\x01\x13"), LocatorError::None, {}},
        {"a country redirect cut inside its offset", record(kEnd + "\x02\x13\x00"s), LocatorError::None, {}},
        {"a country redirect with no area byte", record(kEnd + "\x02\x13\x00\x00"s), LocatorError::None, {}},
        {"an area reference cut inside its offset", record(kEnd + "abc\0\x01\x13"s), LocatorError::None, {}},
        {"an area reference to the last byte, which is not a NUL", record(kEnd + "abc\0\x01\x1B\x00\x00"s + "z"),
         LocatorError::None, {}},
        {"an area reference to the last byte, a NUL", record(kEnd + "abc\0\x01\x1B\x00\x00\x00"s), LocatorError::None,
         "abc"},
        {"a full redirect to the last byte, 0x02", record(kEnd + "\x01\x17\x00\x00\x02"s), LocatorError::None, {}},
        {"a full redirect to a 0x02 whose area byte is missing", record(kEnd + "\x01\x17\x00\x00\x02\x13\x00\x00"s),
         LocatorError::None, {}},
    };
    for (const auto& row : rows) {
        Check(row);
    }
}

TEST(HostileDb, RedirectsInCirclesAreFollowedOnceOnly) {
    using namespace std::string_literals;
    auto record = [](std::string bytes) { return [bytes] { return OneRecordAt15(bytes); }; };
    // The record is at 15 and its location part at 19.
    const Row rows[] = {
        // A full redirect to itself: the byte at X is 0x01, read as the first byte of text.
        {"a full redirect to itself", record(kEnd + "\x01\x13\x00\x00"s), LocatorError::None, "\x01\x13"},
        // A full redirect to a country redirect that points back at the full redirect.
        {"a full redirect to a country redirect back to it",
         record(kEnd + "\x01\x17\x00\x00\x02\x13\x00\x00\x00"s), LocatorError::None, "\x01\x17"},
        // An area reference to itself: the text at A is 0x01 and its offset's bytes.
        {"an area reference to itself", record(kEnd + "ab\0\x01\x16\x00\x00"s), LocatorError::None, "ab\x01\x16"},
        // A country redirect to offset 0 reads the header as text, up to its first NUL.
        {"a country redirect to the header", record(kEnd + "\x02\x00\x00\x00\x00"s), LocatorError::None, "\x08"},
        // A full redirect into the index reads the entry as text: 00 00 00 01 0F 00 00.
        {"a full redirect into the index", record(kEnd + "\x01\x08\x00\x00"s), LocatorError::None, ""},
        {"a country redirect to the record's own end address", record(kEnd + "\x02\x0F\x00\x00\x00"s),
         LocatorError::None, "\xFF"},
    };
    for (const auto& row : rows) {
        Check(row);
    }
}

// A file just over 16 MiB: the header, one entry whose record is at 15, filler, and pieces
// placed at the edge of what a 24-bit offset can reach (0xFFFFFF, the 16 MiB - 1st byte).
constexpr std::uint32_t kEdge = 0xFFFFFF;

Bytes EdgeDb(std::uint32_t recordAt, std::string_view record, std::string_view atEdge, std::size_t sizeAfterEdge,
             char filler = '\0') {
    Bytes b(std::size_t{kEdge} + sizeAfterEdge, static_cast<std::uint8_t>(filler));
    Put(b, 0, U32(8) + U32(8) + U32(Ip(1, 0, 0, 0)) + U24(recordAt));
    Put(b, recordAt, record);
    Put(b, kEdge, atEdge);
    b.resize(std::size_t{kEdge} + sizeAfterEdge);
    return b;
}

TEST(HostileDb, StringsAndRecordsAtTheSixteenMebibyteEdge) {
    using namespace std::string_literals;
    const std::string toEdge = U24(kEdge);
    const Row rows[] = {
        {"a country text at 16 MiB - 1, its NUL at 16 MiB",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "A\0"s, 100); }, LocatorError::None, "A"},
        {"an area text at 16 MiB - 1 by reference",
         [&] { return EdgeDb(15, kEnd + "c\0\x01"s + toEdge, "A\0"s, 2); }, LocatorError::None, "cA"},
        {"a text at 16 MiB - 1 that is the file's last byte",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "A", 1); }, LocatorError::None, {}},
        {"a text at 16 MiB - 1 without a NUL to the end of the file",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "A", 4096, 'x'); }, LocatorError::None, {}},
        {"an empty text at 16 MiB - 1, the file's last byte",
         [&] { return EdgeDb(15, kEnd + "\x02" + toEdge + "\0"s, "\0"s, 1); }, LocatorError::None, ""},
        {"a full redirect to 16 MiB - 1, whose 0x02 has no offset",
         [&] { return EdgeDb(15, kEnd + "\x01" + toEdge, "\x02", 1); }, LocatorError::None, {}},
        {"the highest record offset, its text past 16 MiB",
         [&] { return EdgeDb(kEdge, "", kEnd + "far\0\0"s, 10); }, LocatorError::None, "far"},
        {"the highest record offset, cut inside its end address",
         [&] { return EdgeDb(kEdge, "", kEnd.substr(0, 2), 2); }, LocatorError::None, {}},
        {"an inline text across the 16 MiB line",
         [&] { return EdgeDb(kEdge - 10, kEnd + std::string(30, 'y') + "\0\0"s, "", 40); }, LocatorError::None,
         std::string(30, 'y')},
    };
    for (const auto& row : rows) {
        Check(row);
    }
}

TEST(HostileDb, AnIndexBeyondSixteenMebibytesIsRead) {
    // The header offsets are 32-bit: the index may lie past what records can reach.
    Bytes b = EdgeDb(15, kEnd + "\x02" + U24(kEdge) + std::string("\0", 1), std::string("A\0", 2), 64);
    const std::uint32_t index = static_cast<std::uint32_t>(b.size());
    Put(b, index, U32(Ip(1, 0, 0, 0)) + U24(15));
    PutNumber(b, 0, index, 4);
    PutNumber(b, 4, index, 4);
    TempDir dir;
    const fs::path path = dir.Write("qqwry.dat", b);
    CIpLocator locator;
    ASSERT_EQ(locator.Open(path.string().c_str()), 1) << LocatorErrorText(locator.GetLastError());
    char out[kLocationBufferSize];
    GetLocationText(locator, "1.0.0.1", out);
    EXPECT_STREQ(out, "A") << "a mapped file over 16 MiB, its index at the end";
}

// An index-first database with records of every kind, so that cutting it at any length
// cuts some record, string or reference while the index stays whole.
Bytes RecordsAfterIndex() {
    DbAssembler db;
    db.Pad(4 * 7);
    const auto r1 = db.Record(Ip(1, 0, 0, 255));
    const auto country = db.Here();
    db.Str(kChina).Str(kTelecom);
    const auto r2 = db.Record(Ip(2, 0, 0, 255));
    db.U8(2).U24(country).U8(1).U24(country + 5);
    const auto target = db.Here();
    db.Str(kBeijing).Str(kShanghai);
    const auto r3 = db.Record(Ip(3, 0, 0, 255));
    db.U8(1).U24(target);
    const auto r4 = db.Record(Ip(4, 0, 0, 255));
    db.Str(std::string(70, '\xB0')).Str(std::string(70, '\xB1'));
    Bytes b = db.Finish();
    const std::uint32_t records[] = {r1, r2, r3, r4};
    for (std::uint32_t i = 0; i < 4; ++i) {
        PutNumber(b, 8 + 7 * i, Ip(i + 1, 0, 0, 0), 4);
        PutNumber(b, 12 + 7 * i, records[i], 3);
    }
    PutNumber(b, 0, 8, 4);
    PutNumber(b, 4, 8 + 3 * 7, 4);
    return b;
}

TEST(HostileDb, ACutFileAnswersWholeOrNotAtAll) {
    const Watchdog watchdog;
    const Bytes full = RecordsAfterIndex();
    const char* texts[] = {"1.0.0.1", "2.0.0.1", "3.0.0.1", "4.0.0.1"};
    std::vector<std::string> whole;
    for (const char* text : texts) {
        whole.push_back(ShowIn(full, text));
        ASSERT_NE(whole.back(), kFallback) << "the uncut file answers " << text;
    }
    TempDir dir;
    for (std::size_t length = 0; length <= full.size(); ++length) {
        // Through Open on a real file, so that the mapping of a short file is used.
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        const fs::path path = dir.Write("cut.dat", cut);
        CIpLocator locator;
        const int opened = locator.Open(path.string().c_str());
        EXPECT_EQ(opened, length >= 8 + 4 * 7 ? 1 : 0) << "cut to " << length << " bytes";
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            char b[kLocationBufferSize];
            GetLocationText(locator, texts[i], b);
            const bool complete = length == full.size();
            EXPECT_TRUE(b == whole[i] || (!complete && b == kFallback))
                << "cut to " << length << " bytes, " << texts[i] << " shows part of a text: '" << b << "'";
        }
    }
}

#ifndef _WIN32
// What stands where a database should be on POSIX systems: other kinds of file, links.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST(HostileDb, WhatIsNoDatabaseFileFailsToOpenWithItsReason) {
    const Watchdog watchdog; // a FIFO must not block the open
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

TEST(HostileDb, AnUnreadableFileFailsAsAccessDenied) {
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

TEST(HostileDb, ADatabaseReplacedByRenameLeavesAnOpenReaderOnTheOldFile) {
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

#endif // !_WIN32

} // namespace
