// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The inspection behind dump and verify: every problem with its entry and file offset,
// decoding that agrees with the reader, and no read outside on any cut of a file.
#include "db_assembler.h"
#include "db_inspector.h"
#include "ip_locator.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quarnel::test;
using namespace quarnel::builder;

namespace {

// The fixture is MixedFormsDb (see db_assembler.h for its offsets).

std::vector<DbProblem> VerifyBytes(const Bytes& db) {
    const std::vector<std::uint8_t> exact(db.begin(), db.end()); // a read past the end is a heap overflow
    DbInspector inspector(exact.data(), exact.size());
    std::vector<DbProblem> problems;
    // Verify runs here without a ReadHeader call before it. The tests that call Decode first
    // require ReadHeader to return true.
    inspector.Verify(&problems);
    return problems;
}

TEST(Verify, TheFixtureIsCleanAndDecodesAsTheReaderReads) {
    const Bytes db = MixedFormsDb();
    // The damage cases below write into the fixture at fixed offsets such as 26, 47 and 76, so a
    // change to its size has to show here before those numbers can be relied on.
    ASSERT_EQ(db.size(), 83u);
    EXPECT_TRUE(VerifyBytes(db).empty());
    DbInspector inspector(db.data(), db.size());
    DbProblem problem;
    ASSERT_TRUE(inspector.ReadHeader(&problem));
    // Entries 1 and 2 give the same texts by different routes: entry 1 through a full redirect
    // that lands on a country redirect, entry 2 through its own country redirect and area
    // reference. Equal strings here therefore check the following of offsets, not just the reading
    // of inline text.
    const std::pair<std::string, std::string> expected[] = {
        {kBeijing, kTelecom}, {kChina, kTelecom}, {kChina, kTelecom}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EntryTexts texts;
        ASSERT_EQ(inspector.Decode(i, &texts, &problem), EntryState::Ok);
        EXPECT_EQ(texts.country, expected[i].first) << "entry " << i;
        EXPECT_EQ(texts.area, expected[i].second) << "entry " << i;
    }
}

// The index starts at 62 with 7 bytes for each entry, so the three entries lie at 62, 69 and 76,
// and their record offsets 4 bytes further on. Moving the last offset to 83 makes (83 - 62) / 7 +
// 1 = 4 entries, which would end at 90 in a file of 83 bytes; moving it to 70 leaves 8 bytes, no
// multiple of 7. A record at 81 needs 5 bytes and would end at 86.
TEST(Verify, ListsEachProblemWithItsEntryAndOffset) {
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::vector<std::string> problems;
    } cases[] = {
        {"the file is shorter than the header",
         [](Bytes& b) { b.resize(5); },
         {"header, offset 0: the file is shorter than its 8-byte header (5 bytes)"}},
        {"a wrapped index",
         [](Bytes& b) { Put(b, 4, U32Bytes(55)); },
         {"header, offset 4: the header's last index offset lies below its first (first 62, last 55)"}},
        {"an index past the end",
         [](Bytes& b) { Put(b, 4, U32Bytes(83)); },
         {"header, offset 0: the index runs past the end of the file (4 entries from 62 in a file of 83 bytes)"}},
        {"a last offset between entries",
         [](Bytes& b) { Put(b, 4, U32Bytes(70)); },
         {"header, offset 4: the index length is not a whole number of 7-byte entries (8 bytes from the first "
          "entry to the last)"}},
        {"a record offset of 0",
         [](Bytes& b) { Put(b, 62 + 4, U24Bytes(0)); },
         {"entry 0, offset 66: the record offset is 0, which the reader takes for no record"}},
        {"a record past the end",
         [](Bytes& b) { Put(b, 76 + 4, U24Bytes(81)); },
         {"entry 2, offset 80: the record lies outside the file (the record at 81 needs 5 bytes, the file has 83)"}},
        {"an end below the start",
         [](Bytes& b) { Put(b, 26, U32Bytes(Ip(0, 255, 255, 255))); },
         {"entry 0, offset 26: the record's end lies below the entry's start (0.255.255.255 below 1.0.0.0)"}},
        {"an end reaching the next start",
         [](Bytes& b) { Put(b, 26, U32Bytes(Ip(2, 0, 0, 0))); },
         {"entry 0, offset 26: the record's end is not below the next entry's start (2.0.0.0, next start 2.0.0.0)"}},
        {"a start repeated",
         [](Bytes& b) { Put(b, 76, U32Bytes(Ip(2, 0, 0, 0))); },
         {"entry 1, offset 42: the record's end is not below the next entry's start (2.0.0.255, next start 2.0.0.0)",
          "entry 2, offset 76: the start is not above the previous entry's start (2.0.0.0 after 2.0.0.0)"}},
        {"a full redirect past the end",
         [](Bytes& b) { Put(b, 47, U24Bytes(0xFFFFFF)); },
         {"entry 1, offset 47: an offset points outside the file (the full redirect to 16777215)"}},
        {"a country redirect behind a full redirect past the end",
         [](Bytes& b) { Put(b, 19, U24Bytes(0xFFFFFF)); },
         {"entry 1, offset 19: an offset points outside the file (the country string at 16777215)"}},
        {"a country redirect past the end",
         [](Bytes& b) { Put(b, 55, U24Bytes(83)); },
         {"entry 2, offset 55: an offset points outside the file (the country string at 83)"}},
        {"an area reference past the end",
         [](Bytes& b) { Put(b, 59, U24Bytes(0xFFFFFF)); },
         {"entry 2, offset 59: an offset points outside the file (the area string at 16777215)"}},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case, so that damage never adds up from one case to the next.
        Bytes db = MixedFormsDb();
        c.damage(db);
        std::vector<std::string> listed;
        for (const auto& p : VerifyBytes(db)) {
            listed.push_back(DescribeProblem(p));
        }
        // Whole lists are compared, so a follow-on problem that the case does not name fails it
        // just as a missing one does.
        EXPECT_EQ(listed, c.problems) << c.name;
    }
}

TEST(Verify, AStringRunningToTheEndOfTheFile) {
    const std::string raw("\x08\0\0\0\x08\0\0\0"
                          "\0\0\0\x01\x0F\0\0"
                          "\xFF\0\0\x01"
                          "abc",
                          22);
    const auto problems = VerifyBytes(Bytes(raw.begin(), raw.end()));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(DescribeProblem(problems[0]),
              "entry 0, offset 19: a string runs to the end of the file without a NUL (the country string at 19)");
}

TEST(Verify, ARecordWithoutLocationIsNoProblem) {
    DbAssembler db;
    const auto r = db.Record(Ip(1, 0, 0, 255));
    // A lone zero byte stands where the country would begin. Decode tells this apart from damage
    // by its own state, NoLocation, while Verify lists nothing.
    db.U8(0);
    db.Entry(Ip(1, 0, 0, 0), r);
    const Bytes bytes = db.Finish();
    EXPECT_TRUE(VerifyBytes(bytes).empty()) << "the format allows it; a lookup of it fails as in a gap";
    DbInspector inspector(bytes.data(), bytes.size());
    DbProblem problem;
    ASSERT_TRUE(inspector.ReadHeader(&problem));
    EntryTexts texts;
    EXPECT_EQ(inspector.Decode(0, &texts, &problem), EntryState::NoLocation);
}

// On every cut of the fixture and every damaged byte, verify reads nothing outside and
// its decoding agrees with the reader: a text where the reader gives one, none where not.
TEST(Verify, AgreesWithTheReaderOnEveryCutAndEveryDamagedByte) {
    const Bytes valid = MixedFormsDb();
    std::vector<Bytes> variants;
    // The cuts go in first, so that a variant's number below valid.size() is also its length; the
    // check for problems further down relies on this.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        variants.emplace_back(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
    }
    // Only bytes 8 to 61, between header and index, are damaged: 54 places with 5 values each, 270
    // variants. A value may equal the byte already there, so these variants are not required to
    // show a problem.
    for (std::size_t at = 8; at < 62; ++at) {
        for (int value : {0x00, 0x01, 0x02, 0x50, 0xFF}) {
            Bytes b = valid;
            b[at] = static_cast<std::uint8_t>(value);
            variants.push_back(b);
        }
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const std::vector<std::uint8_t> exact(variants[v].begin(), variants[v].end());
        const auto problems = VerifyBytes(exact);
        if (v < valid.size()) {
            EXPECT_FALSE(problems.empty()) << "a file cut to " << v << " bytes is not clean";
        }
        CIpLocator locator;
        DbInspector inspector(exact.data(), exact.size());
        DbProblem problem;
        const bool readerOpens = locator.OpenBuffer(exact.data(), exact.size()) == 1;
        ASSERT_EQ(inspector.ReadHeader(&problem), readerOpens) << "variant " << v;
        // Entries are walked only if the reader opened the file, which the assertion above ties to
        // ReadHeader having succeeded.
        for (std::uint32_t i = 0; readerOpens && i < inspector.EntryCount(); ++i) {
            EntryTexts texts;
            const EntryState state = inspector.Decode(i, &texts, &problem);
            char out[kLocationBufferSize];
            const int decoded = locator.DecodeRecord(locator.GetEntryRecord(i), out, sizeof out);
            // The reader only tells success from failure, so NoLocation and a broken record both
            // count as no text here.
            ASSERT_EQ(decoded == 1, state == EntryState::Ok) << "variant " << v << ", entry " << i;
            if (decoded) {
                // The reader writes into a buffer of fixed size, while EntryTexts holds whole
                // strings; the joined text is cut to 99 bytes before the two are compared.
                EXPECT_EQ(std::string(out), (texts.country + texts.area).substr(0, 99)) << "variant " << v;
            }
        }
    }
}

} // namespace
