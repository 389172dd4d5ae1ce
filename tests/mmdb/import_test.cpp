// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The import: MMDB files of our own making (IPv6 files with IPv4 inside and aliases
// beside it, paths through maps and arrays, values that are no string, texts that code
// page 936 lacks, damaged files), the bench's peer file against libmaxminddb, and the
// round trip export -> import against the original database.
#include "code_page.h"
#include "lookups.h"
#include "mmdb_export.h"
#include "mmdb_files.h"
#include "mmdb_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnel::test;
using namespace quarnel::mmdb;
using quarnel::builder::BuildRange;

namespace {

// What one import returned, kept together so that a test can look at the ranges after a success or
// at the problem after a failure.
struct Imported {
    bool ok = false;
    std::vector<BuildRange> ranges;
    ImportStats stats;
    ImportProblem problem;
};

// Parses the paths and runs the import. An empty area means that no area path is set; it must not
// go through ParseFieldPath, which rejects an empty string. A failed import is returned and not
// reported here, because many tests expect one.
Imported ImportFile(const std::string& path, const std::string& country, const std::string& area = "",
                    bool replace = false) {
    ImportOptions options;
    EXPECT_TRUE(ParseFieldPath(country, &options.country)) << country;
    if (!area.empty()) {
        EXPECT_TRUE(ParseFieldPath(area, &options.area)) << area;
    }
    options.replaceUnmappable = replace;
    Imported i;
    i.ok = ReadMmdbRanges(path, options, &i.ranges, &i.stats, &i.problem);
    return i;
}

// The import reads from a path, so the bytes go through a temporary file. The directory is a local
// and lasts until the result has been built.
Imported Import(const Bytes& file, const std::string& country, const std::string& area = "", bool replace = false) {
    TempDir dir;
    return ImportFile(dir.Write("in.mmdb", file).string(), country, area, replace);
}

// "1.0.0.0-1.0.0.255 中国/电信; ..." (texts in UTF-8), for comparing a whole import.
std::string RangesText(const std::vector<BuildRange>& ranges) {
    std::string text;
    for (const auto& r : ranges) {
        char first[16];
        char last[16];
        quarnel::FormatAddress(r.start, first);
        quarnel::FormatAddress(r.end, last);
        // The separator goes before each range but the first. The slash is written even when the
        // area is empty, so a country alone reads "甲/". The builder's texts are in code page 936
        // and are converted to match the UTF-8 literals of the tests.
        text += (text.empty() ? "" : "; ") + std::string(first) + "-" + last + " " + quarnel::Cp936ToUtf8(r.country) +
                "/" + quarnel::Cp936ToUtf8(r.area);
    }
    return text;
}

// A map shaped {"names": {"zh-CN": text}}, which the path "names.zh-CN" reaches from the field
// that holds it.
Value Names(const std::string& zh) {
    return Value::Map({{"names", Value::Map({{"zh-CN", Value::String(zh)}})}});
}

// The usual data of a network here: its text is at country.names.zh-CN and it has no area.
Value Place(const std::string& country) {
    return Value::Map({{"country", Names(country)}});
}

// The database the builder lays out from imported ranges.
Bytes Layout(std::vector<BuildRange> ranges) {
    Bytes db;
    quarnel::builder::BuildProblem problem;
    // A refused layout is recorded as a failure with the builder's own description, and the caller
    // goes on with whatever is in db.
    EXPECT_TRUE(quarnel::builder::LayoutDatabase(std::move(ranges), {}, &db, &problem))
        << quarnel::builder::DescribeProblem(problem);
    return db;
}

TEST(MmdbImport, AnIpv6FileGivesItsIpv4PartAndNotTheAliasesOfIt) {
    const struct {
        const char* name;
        std::vector<FixtureNetwork> networks;
        const char* ranges;
    } cases[] = {
        {"IPv4 inside ::/96, beside its mapped and 6to4 aliases and IPv6 networks",
         {{"::1.0.0.0/120", Place("甲")},
          {"::1.0.1.0/120", Place("乙")},
          {"::ffff:1.0.0.0/120", Place("别名")},
          {"2002:100::/24", Place("六到四")},
          {"2001:db8::/32", Place("六")}},
         "1.0.0.0-1.0.0.255 甲/; 1.0.1.0-1.0.1.255 乙/"},
        {"a network above ::/96 covers every IPv4 address", {{"::/64", Place("全")}}, "0.0.0.0-255.255.255.255 全/"},
    };
    for (const auto& c : cases) {
        const auto i = Import(MmdbFile(6, c.networks), "country.names.zh-CN");
        ASSERT_TRUE(i.ok) << c.name << ": " << DescribeProblem(i.problem);
        EXPECT_EQ(RangesText(i.ranges), c.ranges) << c.name;
        EXPECT_EQ(i.stats.ipVersion, 6u) << c.name;
    }
    // A file that is valid but has nothing in the IPv4 part is an error of its own kind, not an
    // empty success.
    const auto none = Import(MmdbFile(6, {{"2001:db8::/32", Place("六")}}), "country.names.zh-CN");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.problem.error, ImportError::NoIpv4);
}

TEST(MmdbImport, PathsPickTheTextsThroughMapsAndArrays) {
    // Builds an array of name maps, so that the step "0" of a path picks the first and "1" the
    // second.
    auto subdivisions = [](std::vector<std::string> names) {
        std::vector<Value> items;
        for (const auto& n : names) {
            items.push_back(Names(n));
        }
        return Value::Array(items);
    };
    // Each network tests one way for a path to end. The country path reaches a string in 1.0.0,
    // 1.0.1, 1.0.6 and 1.0.7. It fails in 1.0.2 for want of the zh-CN key, in 1.0.3 on a number,
    // in 1.0.4 because a string comes too early, and in 1.0.5 on an array. The subdivisions are an
    // array in 1.0.0, a map with the key "0" in 1.0.6, and an array of a boolean in 1.0.7.
    const std::vector<FixtureNetwork> networks{
        {"1.0.0.0/24", Value::Map({{"country", Names("中国")}, {"subdivisions", subdivisions({"广东省", "深圳市"})}})},
        {"1.0.1.0/24", Place("美国")},
        {"1.0.2.0/24", Value::Map({{"country", Value::Map({{"names", Value::Map({{"en", Value::String("X")}})}})}})},
        {"1.0.3.0/24",
         Value::Map(
             {{"country", Value::Map({{"names", Value::Map({{"zh-CN", Value::Unsigned(Type::Uint32, 42)}})}})}})},
        {"1.0.4.0/24", Value::Map({{"country", Value::String("中国")}})},
        {"1.0.5.0/24",
         Value::Map(
             {{"country", Value::Map({{"names", Value::Map({{"zh-CN", Value::Array({Value::String("中国")})}})}})}})},
        {"1.0.6.0/24",
         Value::Map({{"country", Names("日本")}, {"subdivisions", Value::Map({{"0", Names("东京都")}})}})},
        {"1.0.7.0/24",
         Value::Map({{"country", Names("韩国")}, {"subdivisions", Value::Array({Value::Boolean(true)})}})},
    };
    const Bytes file = MmdbFile(4, networks);
    // A network without a string at the country path is left out and counted; one that lacks only
    // the area stays, with an empty area. Thus the first three cases leave out 4 of 8. In the last
    // case the paths are swapped, so only 1.0.0 and 1.0.6 have a country and 8 - 2 = 6 are left
    // out.
    const struct {
        const char* country;
        const char* area;
        const char* ranges;
        std::uint64_t leftOut;
    } cases[] = {
        {"country.names.zh-CN", "subdivisions.0.names.zh-CN",
         "1.0.0.0-1.0.0.255 中国/广东省; 1.0.1.0-1.0.1.255 美国/; 1.0.6.0-1.0.6.255 日本/东京都; 1.0.7.0-1.0.7.255 "
         "韩国/",
         4},
        {"country.names.zh-CN", "subdivisions.1.names.zh-CN",
         "1.0.0.0-1.0.0.255 中国/深圳市; 1.0.1.0-1.0.1.255 美国/; 1.0.6.0-1.0.6.255 日本/; 1.0.7.0-1.0.7.255 韩国/", 4},
        {"country.names.zh-CN", "",
         "1.0.0.0-1.0.0.255 中国/; 1.0.1.0-1.0.1.255 美国/; 1.0.6.0-1.0.6.255 日本/; 1.0.7.0-1.0.7.255 韩国/", 4},
        {"subdivisions.0.names.zh-CN", "country.names.zh-CN",
         "1.0.0.0-1.0.0.255 广东省/中国; 1.0.6.0-1.0.6.255 东京都/日本", 6},
    };
    for (const auto& c : cases) {
        const auto i = Import(file, c.country, c.area);
        ASSERT_TRUE(i.ok) << c.country << " " << c.area << ": " << DescribeProblem(i.problem);
        EXPECT_EQ(RangesText(i.ranges), c.ranges) << c.country << " " << c.area;
        // The networks are counted before any is left out, so the number is the same for each
        // path.
        EXPECT_EQ(i.stats.networks, 8u);
        EXPECT_EQ(i.stats.withoutCountry, c.leftOut) << c.country << " " << c.area;
    }
    // When the path finds nothing in any network the import fails and names the path, instead of
    // returning no ranges as a success.
    const auto nowhere = Import(file, "city.names.zh-CN");
    EXPECT_FALSE(nowhere.ok);
    EXPECT_EQ(DescribeProblem(nowhere.problem),
              "no network of the IPv4 space has a string at the country path (city.names.zh-CN)");

    FieldPath path;
    // An empty step is refused wherever it stands: alone, at the start, at the end or in the
    // middle.
    for (const char* bad : {"", ".", "a.", ".a", "a..b"}) {
        EXPECT_FALSE(ParseFieldPath(bad, &path)) << "'" << bad << "'";
    }
    ASSERT_TRUE(ParseFieldPath("subdivisions.0.names.zh-CN", &path));
    // The step "0" stays text after parsing. Whether it is an array index or a map key depends on
    // the value met on the way, which is why both 1.0.0 and 1.0.6 above answer it.
    EXPECT_EQ(path, (FieldPath{"subdivisions", "0", "names", "zh-CN"}));
}

TEST(MmdbImport, NeighboursWithTheSameTextsAreOneRangeAndGapsAnswerNothing) {
    const auto i = Import(
        MmdbFile(4,
                 {
                     {"1.0.0.0/25", Value::Map({{"country", Names("甲")}, {"city", Value::String("x")}})},
                     {"1.0.0.128/25", Value::Map({{"country", Names("甲")}, {"city", Value::String("y")}})},
                     {"1.0.2.0/24", Place("甲")},
                     {"1.0.3.0/24", Place("乙")},
                     {"1.0.4.7/32", Place("乙")},
                     {"255.255.255.255/32", Place("乙")},
                 }),
        "country.names.zh-CN");
    ASSERT_TRUE(i.ok) << DescribeProblem(i.problem);
    EXPECT_EQ(RangesText(i.ranges),
              "1.0.0.0-1.0.0.255 甲/; 1.0.2.0-1.0.2.255 甲/; 1.0.3.0-1.0.3.255 乙/; 1.0.4.7-1.0.4.7 乙/; "
              "255.255.255.255-255.255.255.255 乙/");
    const Bytes db = Layout(i.ranges);
    // ShowIn gives the reader's bytes unconverted, so the expected texts are spelled in code page
    // 936.
    const std::string jia = "\xBC\xD7"; // 甲
    const std::string yi = "\xD2\xD2";  // 乙
    const struct {
        const char* address;
        std::string shown;
    } cases[] = {
        {"0.0.0.1", kFallback},
        {"1.0.0.0", jia},
        {"1.0.0.255", jia},
        {"1.0.1.0", kFallback},
        {"1.0.1.255", kFallback},
        {"1.0.2.0", jia},
        {"1.0.3.255", yi},
        {"1.0.4.0", kFallback},
        {"1.0.4.7", yi},
        {"1.0.4.8", kFallback},
        {"255.255.255.254", kFallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowIn(db, c.address), c.shown) << c.address;
    }
}

TEST(MmdbImport, TextsThatCodePage936CannotHoldAreErrorsThatNameTheNetwork) {
    // One character becomes one question mark, so "a😀b" turns into "a?b". A null in the last field
    // marks the text that is not UTF-8, for which no replaced ranges are compared.
    const struct {
        const char* name;
        Value data;
        const char* detail;   // of the error without --replace-unmappable
        const char* replaced; // the ranges with it
    } cases[] = {
        {"a character beyond code page 936 in the country", Place("a😀b"),
         "network 1.0.0.0/24, text \"a😀b\": '😀' (U+1F600)", "1.0.0.0-1.0.0.255 a?b/"},
        {"one in the area", Value::Map({{"country", Names("中国")}, {"area", Value::String("ŉ")}}),
         "network 1.0.0.0/24, text \"ŉ\": 'ŉ' (U+0149)", "1.0.0.0-1.0.0.255 中国/?"},
        {"bytes that are no UTF-8", Place("a\xFF\x0A"), "network 1.0.0.0/24, text \"a\\xFF\\x0A\"", nullptr},
    };
    for (const auto& c : cases) {
        const Bytes file = MmdbFile(4, {{"1.0.0.0/24", c.data}});
        const auto strict = Import(file, "country.names.zh-CN", "area");
        EXPECT_FALSE(strict.ok) << c.name;
        // The detail is compared whole because it is what a user has to find the text by: the
        // network, the text and the first bad character with its code point. Bytes that are not
        // UTF-8 are shown as escapes, as is the newline byte after them.
        EXPECT_EQ(strict.problem.detail, c.detail) << c.name;
        EXPECT_TRUE(strict.ranges.empty()) << c.name;
        const auto lenient = Import(file, "country.names.zh-CN", "area", true);
        if (c.replaced) {
            ASSERT_TRUE(lenient.ok) << c.name << ": " << DescribeProblem(lenient.problem);
            EXPECT_EQ(RangesText(lenient.ranges), c.replaced) << c.name;
            // The count is of this one text, although the other texts of the network are converted
            // too.
            EXPECT_EQ(lenient.stats.replaced, 1u) << c.name;
        }
    }
    // The two failures have different codes: a valid character that the code page lacks, and bytes
    // that form no character at all.
    EXPECT_EQ(Import(MmdbFile(4, {{"1.0.0.0/24", Place("a😀b")}}), "country.names.zh-CN").problem.error,
              ImportError::Unmappable);
    EXPECT_EQ(Import(MmdbFile(4, {{"1.0.0.0/24", Place("\xFF")}}), "country.names.zh-CN").problem.error,
              ImportError::InvalidUtf8);
}

// Bytes patched into a copy of a file.
Bytes Patched(Bytes file, std::size_t at, const Bytes& bytes) {
    // The file is taken by value, so the caller's bytes stay as they are. A patch that runs past
    // the end makes the copy grow.
    if (file.size() < at + bytes.size()) {
        file.resize(at + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

TEST(MmdbImport, DamagedFilesGiveAClearErrorAndNoRanges) {
    // Two networks under node 0's left record; its right record (128.0.0.0/1) is empty.
    const Bytes good = MmdbFile(4, {{"1.0.0.0/24", Place("甲")}, {"2.0.0.0/24", Place("乙")}});
    // A control: the undamaged file must import, or the errors below would prove nothing about the
    // damage.
    ASSERT_TRUE(Import(good, "country.names.zh-CN").ok);
    TempDir dir;
    const std::size_t nodes = MmdbReader(dir.Write("good.mmdb", good).string()).Metadata().node_count;
    // The data section follows the search tree and its 16 separator bytes. A node has two 3-byte
    // records, so a tree of 100 nodes would put the data at 100 * 6 + 16 = 616.
    const std::size_t data = nodes * 6 + 16;
    const std::string text = "not an MMDB file at all\n";
    // In the metadata a value stands directly after its key, so the two bytes after the key text
    // are replaced: one gives the type and the length, the other the version.
    const Bytes majorVersion3 = [&] {
        const std::string key = "binary_format_major_version";
        const auto at = std::search(good.begin(), good.end(), key.begin(), key.end()) - good.begin();
        return Patched(good, static_cast<std::size_t>(at) + key.size(), {0xA1, 0x03});
    }();
    // Offset 3 is the right record of node 0. A value of 0 there leads back to the root, and a
    // walk that trusted it would not end. The largest 24-bit value lies far beyond this small
    // file. Half a file is no MMDB because the metadata stands at the end.
    const struct {
        const char* name;
        Bytes file;
        ImportError error;
    } cases[] = {
        {"an empty file", {}, ImportError::NotMmdb},
        {"a text file", Bytes(text.begin(), text.end()), ImportError::NotMmdb},
        {"the first half of a file", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
         ImportError::NotMmdb},
        {"a record that points back to the root", Patched(good, 3, {0, 0, 0}), ImportError::DamagedTree},
        {"a record that points past the data", Patched(good, 3, {0xFF, 0xFF, 0xFF}), ImportError::DamagedTree},
        {"a map whose size runs past the data", Patched(good, data, {0xFF}), ImportError::DamagedData},
        {"a format version 3", majorVersion3, ImportError::BadVersion},
    };
    for (const auto& c : cases) {
        const auto i = Import(c.file, "country.names.zh-CN");
        EXPECT_FALSE(i.ok) << c.name;
        EXPECT_EQ(i.problem.error, c.error) << c.name << ": " << DescribeProblem(i.problem);
        // A range read before the damage was met must not be handed out either.
        EXPECT_TRUE(i.ranges.empty()) << c.name;
    }
    const auto missing = ImportFile((dir.path() / "missing.mmdb").string(), "country.names.zh-CN");
    EXPECT_EQ(missing.problem.error, ImportError::CannotOpen);
    // The detail has to carry the system's reason, so that a wrong path can be told from a file
    // that cannot be read.
    EXPECT_NE(missing.problem.detail.find("No such file"), std::string::npos) << missing.problem.detail;
    const auto folder = ImportFile(dir.path().string(), "country.names.zh-CN");
    EXPECT_EQ(folder.problem.error, ImportError::CannotOpen);
#ifndef _WIN32 // Windows refuses to open a folder as a file, without saying it is one
    EXPECT_NE(folder.problem.detail.find("directory"), std::string::npos) << folder.problem.detail;
#endif
}

// Export, import with the export's own paths, build: the new database shows what the
// original shows at every range edge.
void ExpectRoundTrip(const Bytes& original, const std::string& what) {
    // The comparison is of the text shown and not of the bytes or the record count, because
    // neighbours with equal texts are joined on the way and the two databases may differ in
    // layout.
    CIpLocator locator;
    ASSERT_EQ(locator.OpenBuffer(original.data(), original.size()), 1) << what;
    Bytes mmdb;
    WriteError error = WriteError::None;
    ASSERT_TRUE(ExportMmdb(locator, {}, &mmdb, &error)) << what;
    const auto i = Import(mmdb, "country.names.zh-CN", "area");
    ASSERT_TRUE(i.ok) << what << ": " << DescribeProblem(i.problem);
    const Bytes copy = Layout(i.ranges);
    CIpLocator back;
    ASSERT_EQ(back.OpenBuffer(copy.data(), copy.size()), 1) << what;
    std::size_t wrong = 0;
    // The edges come from the original, so a range that was lost, moved or shortened shows up at
    // one of its ends or just outside them.
    for (std::uint32_t address : BoundaryAddresses(locator)) {
        char text[16];
        quarnel::FormatAddress(address, text);
        char a[kLocationBufferSize] = {};
        char b[kLocationBufferSize] = {};
        GetLocationText(locator, text, a);
        GetLocationText(back, text, b);
        // The counter rises only on a difference, since the right side is evaluated after the
        // left. The first ten are reported, and the loop still runs to the end.
        if (std::string(a) != b && ++wrong <= 10) {
            ADD_FAILURE() << what << ", " << text << ": the original shows " << quarnel::Cp936ToUtf8(a)
                          << ", the round trip " << quarnel::Cp936ToUtf8(b);
        }
    }
}

TEST(MmdbImport, TheRoundTripShowsWhatTheOriginalShowsAtEveryRangeEdge) {
    ExpectRoundTrip(MixedFormsDb(), "every record form");
    // Bytes that are no code page 936 leave as U+FFFD, which code page 936 lacks: all
    // but that range come back.
    Bytes edges = EdgeTextsDb();
    ExpectRoundTrip(InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom + kFillerMarker},
                              {Ip(1, 0, 1, 0), Ip(1, 0, 1, 255), std::string(kFillerMarker) + "x", kBeijing},
                              {Ip(1, 0, 2, 0), Ip(1, 0, 2, 255), std::string(120, 'L'), kBeijing},
                              {Ip(9, 0, 0, 0), 0xFFFFFFFF, kShanghai, ""}}),
                    "cut texts");
    CIpLocator locator;
    locator.OpenBuffer(edges.data(), edges.size());
    Bytes mmdb;
    WriteError error = WriteError::None;
    ASSERT_TRUE(ExportMmdb(locator, {}, &mmdb, &error));
    const auto i = Import(mmdb, "country.names.zh-CN", "area");
    // The two replacement characters stand for two bad bytes. The full message also proves that
    // the export itself succeeded and that the import stopped at exactly this single-address
    // network.
    EXPECT_EQ(DescribeProblem(i.problem), std::string(ImportErrorText(ImportError::Unmappable)) +
                                              " (network 1.0.0.100/32, text \"\xEF\xBF\xBD\xEF\xBF\xBD\": "
                                              "'\xEF\xBF\xBD' (U+FFFD))");
}

TEST(MmdbImport, TheDemoDatabasesRoundTripShowsWhatTheOriginalShows) {
    if (!kWholeFileChecks) {
        GTEST_SKIP() << "the whole-file checks run in the native main leg";
    }
    if (!std::filesystem::exists(QUARNEL_DEMO_DB)) {
        GTEST_SKIP() << "no demo database at " << QUARNEL_DEMO_DB;
    }
    std::ifstream in(QUARNEL_DEMO_DB, std::ios::binary);
    // The extra parentheses around the first argument keep the line from being read as the
    // declaration of a function.
    const Bytes demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectRoundTrip(demo, "the demo database");
}

TEST(MmdbImport, ThePeersFileAnswersAsLibmaxminddbAtEveryNetworkEdge) {
    if (!kWholeFileChecks) {
        GTEST_SKIP() << "the whole-file checks run in the native main leg";
    }
    const std::string peer = QUARNEL_PEER_MMDB;
    if (!std::filesystem::exists(peer)) {
        // The message points to the fetch log because the build goes on when the download fails.
        GTEST_SKIP() << "the peer's file " << peer << " was not fetched at build time (without network?): see "
                     << std::filesystem::path(peer).parent_path() / "fetch.log";
    }
    // This path has a single step, as the code is a plain string at the top of the map. No area is
    // asked for.
    const auto i = ImportFile(peer, "country_code");
    ASSERT_TRUE(i.ok) << DescribeProblem(i.problem);
    const Bytes db = Layout(i.ranges);
    CIpLocator locator;
    ASSERT_EQ(locator.OpenBuffer(db.data(), db.size()), 1);
    MmdbReader reader(peer);
    ASSERT_TRUE(reader.IsOpen());
    std::size_t wrong = 0;
    std::size_t networks = 0;
    // 64 bits, because the step after the last network gives 2^32. In 32 bits that would wrap to 0
    // and the loop would start over.
    std::uint64_t at = 0;
    while (at <= 0xFFFFFFFF && wrong < 10) {
        const auto answer = reader.Lookup(static_cast<std::uint32_t>(at));
        // The prefix length gives the size of the network that holds the address: 24 gives 2^8 =
        // 256 addresses, and masking the low bits gives its first. This works for a miss as well,
        // so a gap is crossed in whole blocks. The shift is done in 64 bits because a prefix of 0
        // needs 2^32.
        const std::uint64_t size = std::uint64_t{1} << (32 - answer.prefix);
        const std::uint64_t first = at & ~(size - 1);
        // Both ends are looked up anew on each side; in a /32 they are the same address, checked
        // twice.
        for (std::uint64_t address : {first, first + size - 1}) {
            const auto code = MmdbReader::StringAt(reader.Lookup(static_cast<std::uint32_t>(address)), "country_code");
            char text[16];
            quarnel::FormatAddress(static_cast<std::uint32_t>(address), text);
            char shown[kLocationBufferSize] = {};
            GetLocationText(locator, text, shown);
            // The reader never answers 0.0.0.0 and 255.255.255.255.
            const bool looked = address != 0 && address != 0xFFFFFFFF;
            // A network without a country code was left out of the import, so the fallback is
            // expected there, as it is for the two addresses the reader does not answer.
            const std::string expected = code && looked ? *code : kFallback;
            if (expected != shown && ++wrong <= 10) {
                ADD_FAILURE() << text << ": libmaxminddb says " << code.value_or("nothing") << ", the import shows "
                              << quarnel::Cp936ToUtf8(shown);
            }
        }
        // Gaps are crossed but not counted.
        networks += answer.found ? 1 : 0;
        at = first + size;
    }
    // Guards against a file so small that the loop would pass with hardly anything compared. After
    // ten differences the loop stops early, and then this check may fail too.
    EXPECT_GT(networks, 100000u) << "the peer's file holds fewer networks than it should";
}

} // namespace
