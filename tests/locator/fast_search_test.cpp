// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The fast search answers exactly what the plain reader answers: the entry its search
// finds, the lookup's result, all of its buffer's bytes and where the country ends, the
// grouped lookup's texts, before and after its answers are memoised. Checked on every
// entry and boundary of large databases (the demo database of the build tree too), of
// files the builder writes with their texts shared every way it shares them, of files it
// would never write, of damaged files, of a file whose texts outgrow the room kept for
// them, and from many threads at once; and it is never built over an unsorted index.
#include "build_checks.h"
#include "db_assembler.h"
#include "large_db.h"

#include "code_page.h"
#include "db_format.h"
#include "fast_search.h"
#include "grouped_lookup.h"
#include "ip_locator.h"
#include "location_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

namespace quarnel::test {
namespace {

// What a lookup gives: its result, its whole buffer and where the country ends.
struct Answer {
    int found = 0;
    unsigned country = 0;
    char text[kLocationBufferSize] = {};

    bool operator==(const Answer& other) const {
        return found == other.found && country == other.country && std::memcmp(text, other.text, sizeof text) == 0;
    }
};

// The plain reader's answer: its binary search, then the record decoded.
Answer PlainAnswer(const CIpLocator& r, std::uint32_t a) {
    Answer answer;
    if (a == 0) {
        return answer;
    }
    const std::uint32_t rec = r.FindRecordPlain(a);
    format::Decoded decoded;
    if (rec != 0 && format::DecodeRecord(format::View(r.GetView(), r.GetViewSize()), rec, &decoded)) {
        answer.found = 1;
        answer.country = static_cast<unsigned>(
            format::CopyLocation(decoded.country, decoded.area, answer.text, kLocationBufferSize));
    }
    return answer;
}

// The reader's answer, from a buffer filled with fill before the lookup.
Answer ReaderAnswer(const CIpLocator& r, std::uint32_t a, char fill = 0) {
    LocationParts parts;
    std::memset(parts.text, fill, sizeof parts.text);
    Answer answer;
    answer.found = r.LookupAddressParts(a, &parts);
    answer.country = parts.countryLength;
    std::memcpy(answer.text, parts.text, sizeof answer.text);
    return answer;
}

// The fast search's answer through LookupAddressParts; LookupAddress into a buffer of the
// lookup's size, which takes a path of its own, must write the same bytes.
Answer FastAnswer(const CIpLocator& r, std::uint32_t a) {
    Answer answer = ReaderAnswer(r, a, 0x5A); // every byte must be written
    if (!answer.found && a == 0) {
        std::memset(answer.text, 0, sizeof answer.text); // address 0 leaves the buffer alone
    }
    char out[kLocationBufferSize];
    std::memset(out, 0x3C, sizeof out);
    const int found = r.LookupAddress(a, out, sizeof out);
    if (a != 0 && (found != answer.found || std::memcmp(out, answer.text, sizeof out) != 0)) {
        answer.found = -1; // which no plain answer is
    }
    return answer;
}

// Fast searches built while it lives copy texts by masked loads (where the processor has
// them) or not, as asked.
struct MaskedCopy {
    explicit MaskedCopy(bool allow) { detail::AllowMaskedCopy(allow); }
    ~MaskedCopy() { detail::AllowMaskedCopy(true); }
    MaskedCopy(const MaskedCopy&) = delete;
    MaskedCopy& operator=(const MaskedCopy&) = delete;
};

// What GetLocationText shows, from the plain answer.
std::string PlainShown(const CIpLocator& r, const std::string& text) {
    std::uint32_t a = 0;
    char b[kLocationBufferSize] = {};
    int found = 0;
    if (AddressToLookUp(text.c_str(), &a)) {
        const Answer answer = PlainAnswer(r, a);
        std::memcpy(b, answer.text, sizeof b);
        found = answer.found;
    }
    FinishLocationText(found, b);
    return b;
}

// Every address worth a look: each entry's start and end with their neighbours, the ends
// of the address space and of its 16-bit prefixes, and random ones.
std::vector<std::uint32_t> Probes(const CIpLocator& r, std::size_t random) {
    std::vector<std::uint32_t> probes{0, 1, 0xFFFF, 0x10000, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < random; ++i) {
        probes.push_back(static_cast<std::uint32_t>(rng()));
    }
    for (std::uint32_t i = 0; i < r.GetRecordCount(); ++i) {
        const std::uint32_t start = r.GetEntryStart(i);
        std::uint32_t end = 0;
        probes.insert(probes.end(), {start - 1, start, start + 1});
        if (r.GetRecordEnd(r.GetEntryRecord(i), &end)) {
            probes.insert(probes.end(), {end - 1, end, end + 1});
        }
    }
    return probes;
}

// The fast search in use against the plain reader on every probe, twice: the first pass
// fills the answers, the second reads them; then the grouped lookup on the probes' texts
// (and texts that are no address) against what GetLocationText shows, and its UTF-8 forms
// (made on first use, then kept) against that text converted, twice too. With extras, the
// fast search keeps its owner's bytes beside each text, which changes how texts are laid out;
// with formsAhead, a grouped lookup in UTF-8 comes first, so that every text is stored with
// its UTF-8 form made ahead.
void ExpectSameAsPlain(const CIpLocator& r, std::size_t random = 100000, bool extras = false, bool formsAhead = false) {
    ASSERT_TRUE(r.BuildFastIndex(extras)) << "the fast search must be in use";
    if (formsAhead) {
        LocationLookup none;
        none.text = "not an address";
        LookupLocations(r, &none, 1, true);
    }
    const std::vector<std::uint32_t> probes = Probes(r, random);
    std::size_t mismatches = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t a : probes) {
            const Answer plain = PlainAnswer(r, a);
            const bool sameEntry = r.FindRecord(a) == r.FindRecordPlain(a);
            if ((!sameEntry || !(FastAnswer(r, a) == plain)) && ++mismatches <= 5) {
                ADD_FAILURE() << "pass " << pass << ", address " << a << ": "
                              << (sameEntry ? "another answer" : "another entry") << " than the plain reader's";
            }
        }
    }
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < probes.size(); i += 3) {
        char text[16];
        FormatAddress(probes[i], text);
        texts.emplace_back(text);
        if (i % 64 == 0) {
            texts.push_back(std::string(" ") + text);
            texts.push_back(std::string(text) + " ");
            texts.emplace_back("not an address");
            texts.emplace_back("");
        }
    }
    // LookupStored: found when GetLocationParts finds; with extras, each stored text's own
    // (aligned, still zero), standing for one answer; without, none.
    std::vector<StoredLookup> stored(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        stored[i].address = probes[i];
    }
    LookupStored(r, stored.data(), stored.size());
    std::map<const void*, std::string> answerOfKey;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        LocationParts parts;
        GetLocationParts(r, probes[i], &parts);
        const std::string answer = std::to_string(parts.countryLength) + ":" + parts.Text();
        const std::uint8_t* extra = stored[i].extra;
        const bool keyed = stored[i].found == StoredFound::Keyed;
        const bool sameFound = (stored[i].found != StoredFound::None) == (parts.found == 1);
        const bool oneAnswer = !keyed || answerOfKey.emplace(extra, answer).first->second == answer;
        const bool goodExtra = keyed == (extra != nullptr) && (extras || !keyed) &&
                               (!extra || (reinterpret_cast<std::uintptr_t>(extra) % 16 == 0 &&
                                           std::all_of(extra, extra + detail::LocationTexts::kExtraSize,
                                                       [](std::uint8_t b) { return b == 0; })));
        if ((!sameFound || !oneAnswer || !goodExtra) && ++mismatches <= 5) {
            ADD_FAILURE() << "LookupStored of " << probes[i] << ": "
                          << (!sameFound   ? "found"
                              : !oneAnswer ? "extra bytes of two answers"
                                           : "its extra bytes")
                          << ", unlike GetLocationParts";
        }
    }
    LocationLookup group[kLookupGroupSize];
    for (const bool utf8 : {false, true, true}) {
        for (std::size_t i = 0; i < texts.size(); i += kLookupGroupSize) {
            const std::size_t count = std::min(kLookupGroupSize, texts.size() - i);
            for (std::size_t k = 0; k < count; ++k) {
                group[k].text = texts[i + k].c_str();
            }
            LookupLocations(r, group, count, utf8);
            for (std::size_t k = 0; k < count; ++k) {
                const std::string shown = PlainShown(r, texts[i + k]);
                if (std::string(group[k].location) != shown && ++mismatches <= 5) {
                    ADD_FAILURE() << "grouped lookup of '" << texts[i + k] << "' differs from GetLocationText";
                }
                // Where the reader keeps no UTF-8 form, the caller converts the text itself.
                if (utf8 && group[k].utf8.data() && std::string(group[k].utf8) != Cp936ToUtf8(shown) &&
                    ++mismatches <= 5) {
                    ADD_FAILURE() << "the UTF-8 form of '" << texts[i + k] << "' is not its text converted";
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(FastSearch, AgreesWithThePlainReaderOnALargeDatabase) {
    const Bytes db = LargeDb(200000, 99);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    ExpectSameAsPlain(r);
}

TEST(FastSearch, AgreesWithThePlainReaderOnTheDemoDatabase) {
    if (!std::filesystem::exists(QUARNEL_DEMO_DB)) {
        GTEST_SKIP() << "no demo database at " << QUARNEL_DEMO_DB;
    }
    CIpLocator r;
    ASSERT_EQ(r.Open(QUARNEL_DEMO_DB), 1);
    ExpectSameAsPlain(r, 200000);
}

TEST(FastSearch, AgreesOnEveryWayTheBuilderSharesTexts) {
    // Pairs that repeat (full redirects), countries and areas that repeat apart (country
    // redirects, area references), texts the builder writes apart (empty, or beginning
    // with a mode byte), no area, texts cut at 99 bytes, the marker.
    const std::string marker = kFillerMarker;
    const std::vector<std::pair<std::string, std::string>> texts = {
        {kChina, kBeijing},
        {kChina, kTelecom},
        {kChina, ""},
        {"", kTelecom},
        {"", ""},
        {"\x01" + kChina, kBeijing},
        {kChina, "\x02" + kTelecom},
        {"\x02", "\x01"},
        {std::string(70, 'c'), std::string(70, 'a')},
        {std::string(97, 'c') + kChina, kTelecom},
        {kShanghai, " " + marker},
        {marker + kChina, kTelecom},
        {kShanghai, kBeijing},
    };
    // Each layout is read with the copy by masked loads, where the processor has it, and
    // without.
    for (const bool share : {true, false}) {
        for (const auto& [extras, formsAhead] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            for (const bool masked : {true, false}) {
                const MaskedCopy copy(masked);
                std::vector<BuildRange> ranges;
                for (std::uint32_t i = 0; i < 3000; ++i) {
                    const auto& t = texts[(i * 7) % texts.size()];
                    ranges.push_back(
                        {Ip(1, 0, 0, 0) + 1000 * i, Ip(1, 0, 0, 0) + 1000 * i + 600, t.first, t.second, 0});
                }
                builder::BuildOptions options = LayoutOptions();
                options.shareStrings = share;
                const std::vector<std::uint8_t> db = BuildOrDie(ranges, options);
                CIpLocator r;
                ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
                SCOPED_TRACE(std::string(share ? "shared" : "inline") + (extras ? ", extras" : "") +
                             (formsAhead ? ", UTF-8 forms made ahead" : "") + (masked ? "" : ", copied by CopyOut"));
                ExpectSameAsPlain(r, 20000, extras, formsAhead);
            }
        }
    }
}

TEST(FastSearch, AgreesOnFilesTheBuilderNeverWrites) {
    DbAssembler a;
    const std::string marker = kFillerMarker;
    // Strings that others point at.
    const std::uint32_t china = a.Here();
    a.Str(kChina);
    const std::uint32_t modeText = a.Here();
    a.Str("\x01\x02 read as text");
    const std::uint32_t fullToInline = a.Here(); // what a full redirect leads to
    a.Str(kShanghai).Str(kTelecom);
    const std::uint32_t fullToModeOne = a.Here(); // 0x01 at X is an inline string
    a.Str("\x01" + kBeijing).U8(0);
    const std::uint32_t fullToEmpty = a.Here(); // 0x00 at X: an empty country
    a.U8(0).Str(kTelecom);
    const std::uint32_t fullToRedirects = a.Here();
    a.U8(2).U24(china).U8(1).U24(modeText);
    // The same bytes split in two ways: another country length each.
    const std::uint32_t splitA = a.Here();
    a.Str(kChina + kBeijing).U8(0);
    const std::uint32_t splitB = a.Here();
    a.Str(kChina).Str(kBeijing);
    std::vector<std::uint32_t> records;
    auto record = [&](std::uint32_t recordEnd, auto layout) {
        const std::uint32_t r = a.Record(recordEnd);
        layout();
        records.push_back(r);
        return r;
    };
    std::uint32_t n = 0;
    auto end = [&] { return Ip(1, 0, 0, 0) + 0x100 * ++n - 1; };
    record(end(), [&] { a.U8(1).U24(fullToInline); });
    record(end(), [&] { a.U8(1).U24(fullToModeOne); });
    record(end(), [&] { a.U8(1).U24(fullToEmpty); });
    record(end(), [&] { a.U8(1).U24(fullToRedirects); });
    record(end(), [&] { a.U8(1).U24(splitA); });
    record(end(), [&] { a.U8(1).U24(splitB); });
    record(end(), [&] { a.U8(2).U24(modeText).U8(2).U24(modeText); });
    record(end(), [&] { a.U8(0).Str(kChina); });   // no location
    record(end(), [&] { a.U8(1).U24(0xFFFFFF); }); // redirect outside
    // Records of their own that lead to a place met before: each keeps its own end.
    record(end() - 0x80, [&] { a.U8(1).U24(fullToRedirects); });
    record(end(), [&] { a.U8(1).U24(fullToModeOne); });
    record(end(), [&] { a.U8(1).U24(fullToEmpty); });
    record(end(), [&] { a.U8(1).U24(splitB); });
    record(end(), [&] { a.U8(1).U24(0xFFFFFF); });
    record(end(), [&] { a.U8(2).U24(china).U8(1).U24(0xFFFFF0); });     // area outside
    record(end(), [&] { a.Str(std::string(97, 'x') + kChina).U8(0); }); // cut inside a character
    record(end(), [&] { a.Str(kChina + " " + marker).Str(kTelecom); }); // the marker in the country
    record(end(), [&] { a.Str(kChina).Str(marker + "tail"); });         // the marker starts the area
    record(end(), [&] { a.Str(kChina.substr(0, 1) + marker.substr(0, 3)).Str(marker.substr(3)); }); // across
    const std::uint32_t shared = record(Ip(1, 0, 0x20, 0), [&] { a.Str(kShanghai).U8(0); });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        entries.emplace_back(Ip(1, 0, 0, 0) + 0x100 * i, records[i]);
    }
    // Entries that share a record, end below their start, reach past the next, repeat a
    // start, point at offset 0 or past the end; then enough plain ranges for a fast search.
    entries.emplace_back(Ip(1, 0, 0x20, 0), shared);
    entries.emplace_back(Ip(1, 0, 0x30, 0), shared);
    entries.emplace_back(Ip(1, 0, 0x30, 0), records[0]);
    entries.emplace_back(Ip(1, 0, 0x31, 0), 0);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const std::uint32_t r = a.Record(Ip(3, 0, 0, 0) + 0x1000 * i + 0x800);
        a.U8(2).U24(china).Str(std::to_string(i % 40));
        entries.emplace_back(Ip(3, 0, 0, 0) + 0x1000 * i, r);
    }
    for (const auto& [start, r] : entries) {
        a.Entry(start, r);
    }
    Bytes db = a.Finish();
    // The last entry's record: its end read from the last bytes of the file, its location
    // part past it.
    const std::uint32_t last = format::ReadU32(db.data() + format::kLastIndexAt);
    db.push_back(0);
    const auto tail = static_cast<std::uint32_t>(db.size() - 4);
    for (int i = 0; i < 3; ++i) {
        db[last + format::kEntryRecordAt + i] = static_cast<std::uint8_t>(tail >> (8 * i));
    }
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    ExpectSameAsPlain(r, 20000);
}

TEST(FastSearch, AgreesOnDamagedFiles) {
    std::vector<Range> ranges;
    const Bytes clean = LargeDb(3000, 3, &ranges);
    std::mt19937 rng(17);
    const std::uint32_t firstIndex = format::ReadU32(clean.data());
    for (int variant = 0; variant < 40; ++variant) {
        Bytes db = clean;
        // Bytes of records and strings changed at random; now and then a start in the index
        // too, which may leave it unsorted (then there is no fast search to compare).
        for (int k = 0; k < 200; ++k) {
            db[format::kHeaderSize + rng() % (firstIndex - format::kHeaderSize)] = static_cast<std::uint8_t>(rng());
        }
        if (variant % 4 == 0) {
            const std::size_t entry = rng() % ranges.size();
            db[firstIndex + format::kEntrySize * entry + rng() % 4] = static_cast<std::uint8_t>(rng());
        }
        CIpLocator r;
        ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
        if (!r.BuildFastIndex()) {
            continue;
        }
        SCOPED_TRACE("variant " + std::to_string(variant));
        ExpectSameAsPlain(r, 2000);
    }
}

TEST(FastSearch, AgreesWhenItsTextsOutgrowTheirRoom) {
    // More distinct texts of 99 bytes than the room a fast search keeps for texts holds:
    // the answers beyond are decoded from the file each time.
    std::vector<Range> ranges;
    for (std::uint32_t i = 0; i < 300000; ++i) {
        std::string text = std::to_string(i);
        const std::uint32_t start = Ip(1, 0, 0, 0) + 16 * i;
        ranges.push_back({start, start + 9, std::string(99 - text.size(), 'n') + text, ""});
    }
    const Bytes db = InlineDb(ranges);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    ASSERT_TRUE(r.BuildFastIndex());
    std::size_t mismatches = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Range& range : ranges) {
            for (const std::uint32_t a : {range.start, range.end, range.end + 1}) {
                if (!(FastAnswer(r, a) == PlainAnswer(r, a)) && ++mismatches <= 5) {
                    ADD_FAILURE() << "address " << a << " in pass " << pass;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(FastSearch, AgreesOnEqualStartsAndCrowdedOrEmptyPrefixes) {
    std::vector<Range> ranges;
    ranges.push_back({Ip(0, 0, 0, 7), Ip(0, 0, 0, 9), kChina, kBeijing});
    // Starts on, just below and just above prefix boundaries, with gaps between.
    for (std::uint32_t p = 1; p < 300; p += 3) {
        const std::uint32_t base = p << 16;
        ranges.push_back({base - 2, base - 1, kChina, ""});
        ranges.push_back({base, base, kChina, kShanghai});
        ranges.push_back({base + 5, base + 0x7FFF, kChina, kTelecom});
    }
    // Equal starts one after another: the last of them is the one found.
    for (int i = 0; i < 4; ++i) {
        ranges.push_back({Ip(20, 0, 0, 0), Ip(20, 0, 0, static_cast<std::uint32_t>(10 * i)), kChina,
                          std::string(static_cast<std::size_t>(i + 1), 'x')});
    }
    // One prefix holding two thousand ranges, then a range over many empty prefixes.
    for (std::uint32_t i = 0; i < 2000; ++i) {
        ranges.push_back({Ip(30, 1, 0, 0) + 4 * i, Ip(30, 1, 0, 0) + 4 * i + 2, kChina, std::to_string(i)});
    }
    ranges.push_back({Ip(40, 0, 0, 0), Ip(90, 0, 0, 0), kChina, ""});
    ranges.push_back({0xFFFFFF00u, 0xFFFFFFFFu, kChina, "last"});
    const Bytes db = InlineDb(ranges);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    ExpectSameAsPlain(r);
    char out[kLocationBufferSize];
    ASSERT_EQ(r.LookupAddress(Ip(20, 0, 0, 5), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), kChina + "xxxx");
}

TEST(FastSearch, OneReaderSharedByThreads) {
    // Threads looking up at once on a fresh fast search fill the same answers and store
    // the same texts at the same time: every answer is still the plain reader's.
    std::vector<Range> ranges;
    const Bytes db = LargeDb(30000, 23, &ranges);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    std::vector<std::uint32_t> probes;
    std::mt19937 rng(29);
    for (int i = 0; i < 20000; ++i) {
        const Range& range = ranges[rng() % ranges.size()];
        probes.push_back(i % 3 == 0 ? range.start : i % 3 == 1 ? range.end + 1 : static_cast<std::uint32_t>(rng()));
    }
    std::vector<Answer> expected;
    for (std::uint32_t a : probes) {
        expected.push_back(PlainAnswer(r, a));
    }
    ASSERT_TRUE(r.BuildFastIndex());
    std::atomic<int> ready{0};
    std::atomic<std::size_t> mismatches{0};
    std::vector<std::thread> threads;
    constexpr int kThreads = 6;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (std::size_t k = 0; k < probes.size(); ++k) {
                const std::size_t i = (k * 7 + static_cast<std::size_t>(t) * 1013) % probes.size();
                if (!(FastAnswer(r, probes[i]) == expected[i])) {
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0u);
}

TEST(FastSearch, IsNeverBuiltOverAnUnsortedIndex) {
    std::vector<Range> ranges;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        ranges.push_back({Ip(1, 0, 0, 0) + 1000 * i, Ip(1, 0, 0, 0) + 1000 * i + 500, kChina, std::to_string(i)});
    }
    std::swap(ranges[100], ranges[4000]);
    const Bytes db = InlineDb(ranges);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    EXPECT_FALSE(r.BuildFastIndex());
    // Far more searches than it takes to try building it: the plain search decides.
    for (std::uint32_t a = 0; a < 0x03000000u; a += 997) {
        EXPECT_EQ(FastAnswer(r, a), PlainAnswer(r, a)) << a;
    }
    EXPECT_FALSE(r.HasFastIndex());
}

TEST(FastSearch, IsBuiltOnlyAfterManySearchesAndFreedOnClose) {
    const Bytes db = LargeDb(20000, 5);
    CIpLocator r;
    ASSERT_EQ(r.OpenBuffer(db.data(), db.size()), 1);
    char out[kLocationBufferSize];
    r.LookupAddress(Ip(100, 1, 2, 3), out, sizeof out);
    EXPECT_FALSE(r.HasFastIndex()); // a single lookup never pays for it
    for (std::uint32_t i = 0; i < 200000 && !r.HasFastIndex(); ++i) {
        r.LookupAddress(i * 7919u + 1, out, sizeof out);
    }
    EXPECT_TRUE(r.HasFastIndex());
    r.Close();
    EXPECT_FALSE(r.HasFastIndex());

    const Bytes small = InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kBeijing}});
    ASSERT_EQ(r.OpenBuffer(small.data(), small.size()), 1);
    EXPECT_FALSE(r.BuildFastIndex()); // too small to gain anything
}

// A large database as a file, and a reader of the same bytes in memory that a reader of
// the file must answer as.
struct FileAndMemory {
    FileAndMemory(std::uint32_t count, unsigned seed, const std::string& name)
        : db(LargeDb(count, seed, &ranges)), path(dir.Write(name, db)) {
        opened = memory.OpenBuffer(db.data(), db.size()) == 1;
    }
    std::vector<Range> ranges;
    const Bytes db;
    TempDir dir;
    const std::filesystem::path path;
    CIpLocator memory;
    bool opened = false;
};

TEST(FastSearch, AFileInMemoryAnswersItsFirstSearchAsTheView) {
    // A reader's first search on a file in the page cache reads its index entries by calls,
    // a page at a time: on entries across the pages' ends and at every level of the search.
    const FileAndMemory f(20000, 41, "warm.dat");
    ASSERT_TRUE(f.opened);
    std::vector<std::uint32_t> probes{0, 1, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (std::size_t i = 0; i < f.ranges.size(); i += 23) {
        const Range& r = f.ranges[i];
        probes.insert(probes.end(), {r.start - 1, r.start, r.end, r.end + 1});
    }
    for (const std::uint32_t a : probes) {
        CIpLocator file;
        ASSERT_EQ(file.Open(f.path.string().c_str()), 1);
        EXPECT_EQ(ReaderAnswer(file, a), ReaderAnswer(f.memory, a)) << "address " << a;
        EXPECT_EQ(file.FindRecord(a + 1), f.memory.FindRecord(a + 1)) << "the second search, address " << a + 1;
    }
}

TEST(FastSearch, ReadersOfOneFileInTurnAnswerFromTheFileAsItIsNow) {
    // Readers that open the file one after another, each for one lookup, take the first
    // levels of their search from an earlier reader of the same version of the file; a
    // rewrite in place (the same size, the index now unsorted) is read anew.
    const FileAndMemory f(20000, 43, "turns.dat");
    ASSERT_TRUE(f.opened);
    Bytes other = f.db;
    const std::uint32_t firstIndex = format::ReadU32(other.data());
    std::swap_ranges(other.begin() + firstIndex + format::kEntrySize * 300,
                     other.begin() + firstIndex + format::kEntrySize * 301,
                     other.begin() + firstIndex + format::kEntrySize * 15000);
    CIpLocator otherMemory;
    ASSERT_EQ(otherMemory.OpenBuffer(other.data(), other.size()), 1);
    std::vector<std::uint32_t> probes{0, 1, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (std::size_t i = 0; i < f.ranges.size(); i += 97) {
        probes.insert(probes.end(), {f.ranges[i].start - 1, f.ranges[i].start, f.ranges[i].end + 1});
    }
    for (const CIpLocator* memory : {&f.memory, static_cast<const CIpLocator*>(&otherMemory)}) {
        if (memory == &otherMemory) {
            const auto written = std::filesystem::last_write_time(f.path);
            std::FILE* out = std::fopen(f.path.string().c_str(), "r+b");
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), out), other.size());
            ASSERT_EQ(std::fclose(out), 0);
            std::filesystem::last_write_time(f.path, written + std::chrono::seconds(1));
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::uint32_t a : probes) {
                CIpLocator file;
                ASSERT_EQ(file.Open(f.path.string().c_str()), 1);
                EXPECT_EQ(ReaderAnswer(file, a), ReaderAnswer(*memory, a)) << "address " << a << ", pass " << pass;
            }
        }
    }
}

TEST(FastSearch, AFileReadColdAnswersAsOneInMemory) {
    // A reader over a file that is not in the page cache asks the system for the pages of
    // its first search ahead, and for the whole index on its second: hints only.
    const FileAndMemory f(50000, 31, "cold.dat");
    ASSERT_TRUE(f.opened);
    const std::vector<Range>& ranges = f.ranges;
    const auto& path = f.path;
    const CIpLocator& memory = f.memory;
    std::mt19937 rng(37);
    for (int round = 0; round < 20; ++round) {
        DropFromPageCache(path);
        CIpLocator file;
        ASSERT_EQ(file.Open(path.string().c_str()), 1);
        for (int k = 0; k < 3; ++k) {
            const Range& range = ranges[rng() % ranges.size()];
            for (const std::uint32_t a : {range.start, range.end + 1}) {
                const Answer fromFile = ReaderAnswer(file, a);
                const Answer inMemory = ReaderAnswer(memory, a);
                EXPECT_EQ(fromFile, inMemory) << "address " << a << " in round " << round;
            }
        }
    }
}

} // namespace
} // namespace quarnel::test
