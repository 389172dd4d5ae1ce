// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The export read back by libmaxminddb and by mmdblookup: at every range's edges, and
// just outside them, the MMDB answers exactly as `quarnel-cli lookup --json` does (found
// or not, country, area, location), on fixtures with shared, redirected and cut texts and
// on the demo database; the same database gives the same bytes; the metadata.
#include "code_page.h"
#include "json_answers.h"
#include "mmdb_export.h"
#include "mmdb_files.h"
#include "program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnel::test;
using namespace quarnel::mmdb;

namespace {

// Writes the export to a file and returns its statistics. The fixed default epoch keeps the output
// the same from run to run. A failed export is reported with EXPECT_TRUE because the ASSERT macros
// need a void function; whatever bytes there are still go to the file, and the caller's later
// checks run on them.
ExportStats Export(const CIpLocator& locator, const std::filesystem::path& out, std::uint64_t epoch = 1700000000) {
    Bytes bytes;
    WriteError error = WriteError::None;
    ExportStats stats;
    ExportOptions options;
    options.buildEpoch = epoch;
    EXPECT_TRUE(ExportMmdb(locator, options, &bytes, &error, &stats)) << WriteErrorText(error);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the caller opens it. Binary mode keeps Windows from changing newline bytes.
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return stats;
}

std::string At(std::uint32_t address) {
    char dotted[16];
    quarnel::FormatAddress(address, dotted);
    return dotted;
}

// The export of the database at db, against lookup --json at every range edge.
void ExpectAnswersAsLookupJson(const std::string& db, const std::string& what) {
    CIpLocator locator;
    ASSERT_EQ(locator.Open(db.c_str()), 1) << what;
    TempDir dir;
    const auto mmdb = (dir.path() / "export.mmdb").string();
    Export(locator, mmdb);
    // The same list drives both sides, and the answers are matched by position, so the sizes must
    // agree before the loop indexes into them.
    const auto addresses = BoundaryAddresses(locator);
    const auto expected = LookupJson(db, addresses);
    ASSERT_EQ(expected.size(), addresses.size());
    MmdbReader reader(mmdb);
    ASSERT_TRUE(reader.IsOpen()) << what << ": " << MMDB_strerror(reader.Status());
    std::size_t wrong = 0;
    // Stops after ten differences, since one fault in the export can affect a very large number of
    // edges.
    for (std::size_t k = 0; k < addresses.size() && wrong < 10; ++k) {
        const auto answer = reader.Lookup(addresses[k]);
        const JsonAnswer& e = expected[k];
        const auto country = MmdbReader::StringAt(answer, "country.names.zh-CN");
        const auto area = MmdbReader::StringAt(answer, "area");
        const auto location = MmdbReader::StringAt(answer, "location");
        // For a miss only the found flags must agree. For a hit each text must be present and
        // equal: an absent string is an empty optional, which differs from an empty text, so a
        // field left out of the MMDB counts as a difference.
        const bool same =
            answer.found == e.found && (!e.found || (country == e.country && area == e.area && location == e.location));
        if (!same) {
            ++wrong;
            ADD_FAILURE() << what << ", " << At(addresses[k]) << ": lookup --json says "
                          << (e.found ? e.country + "|" + e.area + "|" + e.location : "not found") << ", the MMDB "
                          << (answer.found
                                  ? country.value_or("?") + "|" + area.value_or("?") + "|" + location.value_or("?")
                                  : "not found");
        }
    }
}

TEST(MmdbExport, AnswersAsLookupJsonAtEveryRangeEdge) {
    // The third case has a single entry that yields no answer. Its export must still succeed and
    // give a file that opens and reports each probed address as not found.
    DbAssembler nothing;
    const auto none = nothing.Record(Ip(9, 0, 0, 0));
    nothing.U8(0);
    nothing.Entry(Ip(1, 0, 0, 0), none);
    const struct {
        const char* name;
        Bytes db;
    } cases[] = {
        {"every record form, shared and redirected texts", MixedFormsDb()},
        {"cut texts, the space's ends, a record without location, gaps", EdgeTextsDb()},
        {"a database that answers nothing", nothing.Finish()},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // A failed ASSERT inside the helper leaves only the helper, so the remaining cases still
        // run. Its reader is gone by the time it returns, so the same file name can be written
        // again.
        ExpectAnswersAsLookupJson(dir.Write("fixture.dat", c.db).string(), c.name);
    }
}

TEST(MmdbExport, TheDemoDatabaseAnswersAsLookupJsonAtEveryRangeEdge) {
    if (!kWholeFileChecks) {
        GTEST_SKIP() << "the whole-file checks run in the native main leg";
    }
    // A missing demo database skips the test instead of failing it.
    if (!std::filesystem::exists(QUARNEL_DEMO_DB)) {
        GTEST_SKIP() << "no demo database at " << QUARNEL_DEMO_DB;
    }
    ExpectAnswersAsLookupJson(QUARNEL_DEMO_DB, "the demo database");
}

TEST(MmdbExport, MmdblookupReadsTheExport) {
#ifdef _WIN32
    // The skip returns from the test, so on Windows the rest is compiled but not run.
    GTEST_SKIP() << "mmdblookup is Debian's, not Windows'";
#endif
    const Bytes db = MixedFormsDb();
    CIpLocator locator;
    locator.OpenBuffer(db.data(), db.size());
    TempDir dir;
    const auto mmdb = dir.path() / "mixed.mmdb";
    Export(locator, mmdb);
    const struct {
        const char* address;
        std::vector<std::string> path;
        const char* expect; // in the output; null: not found
    } cases[] = {
        {"1.0.0.1", {"country", "names", "zh-CN"}, "\"北京市\" <utf8_string>"},
        {"2.0.0.255", {"location"}, "\"中国电信\" <utf8_string>"},
        {"3.0.0.0", {"area"}, "\"电信\" <utf8_string>"},
        {"4.0.0.0", {}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--file", mmdb.string(), "--ip", c.address};
        // mmdblookup takes each step of the path as an argument of its own after the address.
        args.insert(args.end(), c.path.begin(), c.path.end());
        Program mmdblookup("mmdblookup", args, {NullDevice(), Piped()});
        ASSERT_TRUE(mmdblookup.Started()) << "mmdblookup (Debian's mmdb-bin) is not installed";
        // The output is read to its end before the wait. The other way round, a child that fills
        // the pipe would block while the test waits for it to exit.
        const std::string out = mmdblookup.ReadAll();
        const int status = mmdblookup.Wait();
        if (c.expect) {
            EXPECT_EQ(status, 0) << c.address << ": " << out;
            EXPECT_NE(out.find(c.expect), std::string::npos) << c.address << ": " << out;
        } else {
            EXPECT_NE(out.find("Could not find an entry"), std::string::npos) << c.address << ": " << out;
        }
    }
}

TEST(MmdbExport, TheSameDatabaseGivesTheSameBytesAndTheMetadataNamesItsEdition) {
    const Bytes db = EdgeTextsDb();
    CIpLocator locator;
    locator.OpenBuffer(db.data(), db.size());
    TempDir dir;
    const auto one = dir.path() / "one.mmdb";
    const auto two = dir.path() / "two.mmdb";
    const ExportStats stats = Export(locator, one, 1234567890);
    // The epoch must be the same for both files because it is stored in the metadata.
    Export(locator, two, 1234567890);
    EXPECT_EQ(ReadFile(one), ReadFile(two));
    // Neighbours with the same texts are one range, and the same texts one map.
    EXPECT_EQ(stats.ranges, 9u);
    // One map fewer than ranges means that two ranges that could not be joined still share a
    // single map.
    EXPECT_EQ(stats.maps, 8u);
    EXPECT_EQ(stats.edition, "北京市");

    MmdbReader reader(one.string());
    ASSERT_TRUE(reader.IsOpen());
    const auto& m = reader.Metadata();
    EXPECT_STREQ(m.database_type, "Quarnel-Location");
    // The count is asserted before the array is indexed; an EXPECT would go on to read an element
    // that may not exist. The two descriptions below are guarded the same way.
    ASSERT_EQ(m.languages.count, 1u);
    EXPECT_STREQ(m.languages.names[0], "zh-CN");
    ASSERT_EQ(m.description.count, 2u);
    EXPECT_STREQ(m.description.descriptions[0]->language, "en");
    EXPECT_STREQ(m.description.descriptions[0]->description,
                 "IP locations exported by Quarnel from a qqwry.dat, edition: 北京市");
    EXPECT_STREQ(m.description.descriptions[1]->language, "zh-CN");
    EXPECT_STREQ(m.description.descriptions[1]->description, "Quarnel 从 qqwry.dat 导出的 IP 位置数据，版本：北京市");
    EXPECT_EQ(m.build_epoch, 1234567890u);
    EXPECT_EQ(m.ip_version, 4);
    EXPECT_EQ(m.binary_format_major_version, 2);
    EXPECT_EQ(m.binary_format_minor_version, 0);
    // With 24-bit records a node takes two times 3 bytes, 6 in all.
    EXPECT_EQ(m.record_size, 24);
    // The count the reader finds in the file must match the one the writer reported for its tree.
    EXPECT_EQ(m.node_count, stats.tree.nodeCount);
}

} // namespace
