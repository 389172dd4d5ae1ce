// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Hostile records: records that the end of the file cuts anywhere (their end address,
// their texts, their redirects and references), and a file cut at every length after its
// index, which answers whole or not at all.
#include "hostile_db.h"
#include "lookups.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnel::test;
namespace fs = std::filesystem;

namespace {

TEST(HostileRecords, RecordsThatRunToTheEndOfTheFile) {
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
        {"an area reference to the last byte, which is not a NUL",
         record(kEnd + "abc\0\x01\x1B\x00\x00"s + "z"),
         LocatorError::None,
         {}},
        {"an area reference to the last byte, a NUL", record(kEnd + "abc\0\x01\x1B\x00\x00\x00"s), LocatorError::None,
         "abc"},
        {"a full redirect to the last byte, 0x02", record(kEnd + "\x01\x17\x00\x00\x02"s), LocatorError::None, {}},
        {"a full redirect to a 0x02 whose area byte is missing",
         record(kEnd + "\x01\x17\x00\x00\x02\x13\x00\x00"s),
         LocatorError::None,
         {}},
    };
    for (const auto& row : rows) {
        Check(row);
    }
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
    const std::uint32_t records[] = {r1, r2, r3, r4};
    for (std::uint32_t i = 0; i < 4; ++i) {
        db.PatchU32(8 + 7 * i, Ip(i + 1, 0, 0, 0)).PatchU24(12 + 7 * i, records[i]);
    }
    return db.PatchU32(0, 8).PatchU32(4, 8 + 3 * 7).bytes();
}

TEST(HostileRecords, ACutFileAnswersWholeOrNotAtAll) {
    const Watchdog watchdog(60);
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

} // namespace
