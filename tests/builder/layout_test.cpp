// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database writer: round trips on generated range sets, the string sharing and its
// saving, texts that cannot stand inline, every refusal and the 24-bit limit.
#include "build_checks.h"
#include "db_assembler.h"

#include <filesystem>
#include <random>
#include <sys/stat.h>

using namespace quarnel::test;
using quarnel::builder::BuildError;
using quarnel::builder::BuildOptions;
using quarnel::builder::BuildProblem;
using quarnel::builder::LayoutDatabase;

namespace {

// Ranges with random gaps, sizes and texts: a few repeated countries and areas, unique
// ones, and the texts that need a redirect.
std::vector<BuildRange> RandomRanges(std::uint32_t seed, std::size_t count) {
    // The standard fixes the numbers that mt19937 gives for a seed, so a failing seed yields the
    // same ranges again. Only the order after std::shuffle may differ between libraries.
    std::mt19937 rng(seed);
    const std::vector<std::string> countries = {
        kChina, "\xC3\xC0\xB9\xFA", "\xC8\xD5\xB1\xBE", "", "\x01lead", "\x02lead", "Z"};
    // The octal escapes are needed before letters that are hex digits: "\x01a" would be the single
    // byte 0x1A, while an octal escape ends after three digits. kChina stands in both lists, so an
    // area can equal a country.
    const std::vector<std::string> areas = {"", kBeijing, kTelecom, kShanghai, "\001a", "\002b", kChina};
    std::vector<BuildRange> ranges;
    // 64 bits let the position run past 0xFFFFFFFF and end the loop; in 32 bits it would wrap to 0
    // and make ranges that overlap the first ones.
    std::uint64_t at = rng() % 3 == 0 ? 0 : rng() % 1000;
    // The set may hold fewer ranges than asked for, when the address space ends first.
    for (std::size_t i = 0; i < count && at <= 0xFFFFFFFFu; ++i) {
        const std::uint64_t size = rng() % 4 == 0 ? 1 : 1 + rng() % 5000;
        // The size is at least 1, so the end is never below the start. A range that would pass the
        // last address is cut there.
        const std::uint64_t end = std::min<std::uint64_t>(at + size - 1, 0xFFFFFFFFu);
        BuildRange r;
        r.start = static_cast<std::uint32_t>(at);
        r.end = static_cast<std::uint32_t>(end);
        // About one text in five carries the index and so occurs once; the others repeat and give
        // the writer something to share.
        r.country = rng() % 5 == 0 ? "u" + std::to_string(i) : countries[rng() % countries.size()];
        r.area = rng() % 5 == 0 ? "area" + std::to_string(i) : areas[rng() % areas.size()];
        r.line = i + 1;
        ranges.push_back(r);
        // The next range starts after this one's end, so no two overlap. At least half of them
        // follow with no gap: after 10-19 comes 20.
        at = end + 1 + (rng() % 2 == 0 ? 0 : rng() % 100000);
    }
    std::shuffle(ranges.begin(), ranges.end(), rng); // the builder sorts
    return ranges;
}

TEST(BuilderRoundTrip, RandomRangeSetsAnswerLookupByLookup) {
    // The seeds give sets of up to 70 ranges for the first and 450 for the last.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const auto ranges = RandomRanges(seed, 50 + seed * 20);
        std::size_t inlineSize = 0;
        // The shared layout must come first: its stats predict the size of the inline one, and the
        // second round compares that figure with the bytes it gets.
        for (bool share : {true, false}) {
            // The texts hold bytes such as 0x01, which the default options refuse, so the options
            // come from LayoutOptions().
            BuildOptions options = LayoutOptions();
            options.shareStrings = share;
            quarnel::builder::BuildStats stats;
            std::vector<std::uint8_t> bytes;
            BuildProblem problem;
            ASSERT_TRUE(LayoutDatabase(ranges, options, &bytes, &problem, &stats));
            ExpectAnswersAsRanges(bytes, ranges, "seed " + std::to_string(seed) + (share ? " shared" : " inline"));
            // Only the shared round stores the figure; the inline round must not overwrite what it
            // is about to be checked against.
            inlineSize = share ? stats.inlineSize : inlineSize;
            if (!share) {
                EXPECT_EQ(bytes.size(), inlineSize) << "the inline size is reckoned as laid out, seed " << seed;
            }
        }
    }
}

TEST(BuilderRoundTrip, AdversarialSets) {
    // The long texts differ only in their last character, so telling them apart takes the whole
    // string.
    const std::string longText(60, 'x');
    // A location part that begins with 0x01 or 0x02 is read as a redirect, so a text with such a
    // first byte can't stand there itself. The sets put these bytes in countries, areas and both,
    // alone and repeated. The others try the ends of the address space, empty texts and strings
    // that serve as country and as area.
    const struct {
        const char* name;
        std::vector<BuildRange> ranges;
    } cases[] = {
        {"the whole address space in one range", {{0, 0xFFFFFFFFu, kChina, kBeijing}}},
        {"single addresses at both ends", {{0, 0, "first", ""}, {0xFFFFFFFFu, 0xFFFFFFFFu, "last", ""}}},
        {"adjacent ranges with the same texts",
         {{1, 1, kChina, kTelecom}, {2, 2, kChina, kTelecom}, {3, 9, kChina, kTelecom}}},
        {"empty countries", {{10, 19, "", ""}, {20, 29, "", kTelecom}, {30, 39, "", kTelecom}, {40, 49, "", ""}}},
        {"texts starting with 0x01 or 0x02",
         {{1, 1, "\x01", "\x02"},
          {2, 2, "\x02", "\x01"},
          {3, 3, "\001x", "\001x"},
          {4, 4, "\002y", ""},
          {5, 5, "\x01", "\x02"},
          {6, 6, "plain", "\x02"}}},
        {"an area equal to a country", {{1, 1, kChina, ""}, {2, 2, kBeijing, kChina}, {3, 3, kChina, kChina}}},
        {"a country used before with another area, an area with another country",
         {{1, 1, kChina, kBeijing}, {2, 2, kChina, kShanghai}, {3, 3, "\xC3\xC0\xB9\xFA", kBeijing}}},
        {"long unique texts", {{1, 1, longText + "1", "a"}, {2, 2, longText + "2", "b"}}},
    };
    for (const auto& c : cases) {
        // Both layouts must give the same answers; sharing may change the bytes but not what a
        // lookup returns.
        for (bool share : {true, false}) {
            BuildOptions options = LayoutOptions();
            options.shareStrings = share;
            ExpectAnswersAsRanges(BuildOrDie(c.ranges, options), c.ranges,
                                  std::string(c.name) + (share ? " (shared)" : " (inline)"));
        }
    }
}

// Reads a three-byte offset, low byte first: 0C 00 00 is 12. It checks no bounds, so the caller
// must make sure that at + 2 lies inside the buffer.
std::uint32_t U24At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
}

TEST(BuilderSharing, UsesEachRedirectFormForWhatWasWrittenBefore) {
    const std::vector<BuildRange> ranges = {
        {1, 1, kChina, kBeijing},    // record at 8: all inline
        {2, 2, kChina, kBeijing},    // the same pair: full redirect to 12
        {3, 3, kChina, kShanghai},   // the same country: country redirect to 12
        {4, 4, kTelecom, kShanghai}, // the same area: area reference to its first copy
    };
    // A record is the range's end in 4 bytes and then the location part, so that part starts at
    // record + 4. The first record takes 4 + 5 + 7 bytes from 8 to 23, the second is at 24 with 4
    // + 1 + 3 bytes, and the third at 32.
    const auto b = BuildOrDie(ranges);
    CIpLocator locator;
    ASSERT_EQ(locator.OpenBuffer(b.data(), b.size()), 1);
    const std::uint32_t r0 = locator.GetEntryRecord(0);
    const std::uint32_t r1 = locator.GetEntryRecord(1);
    const std::uint32_t r2 = locator.GetEntryRecord(2);
    const std::uint32_t r3 = locator.GetEntryRecord(3);
    EXPECT_EQ(r0, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[r0 + 4])), kChina) << "the first copy is inline";
    EXPECT_EQ(b[r1 + 4], 0x01) << "a pair used before is a full redirect";
    EXPECT_EQ(U24At(b, r1 + 5), r0 + 4) << "to the first location part holding the pair";
    EXPECT_EQ(b[r2 + 4], 0x02) << "a country used before is a country redirect";
    EXPECT_EQ(U24At(b, r2 + 5), r0 + 4) << "to the country's first copy";
    // The area follows 4 bytes of end, the mode byte and a 3-byte offset. With the third record at
    // 32 that is byte 40.
    const std::uint32_t shanghaiAt = r2 + 8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[shanghaiAt])), kShanghai);
    // kTelecom is new here and stands inline, so its area part begins after the 4 bytes of end,
    // the text and its NUL.
    const std::uint32_t areaPart = r3 + 4 + static_cast<std::uint32_t>(kTelecom.size()) + 1;
    EXPECT_EQ(b[areaPart], 0x02) << "an area used before is an area reference";
    EXPECT_EQ(U24At(b, areaPart + 1), shanghaiAt) << "to the area's first copy";
    // The area reference is a mode byte and 3 bytes of offset. The index must follow at once,
    // which shows that no second copy of a string was written.
    EXPECT_EQ(areaPart + 4, locator.GetFirstIndex()) << "nothing else is written";
}

TEST(BuilderSharing, SharedIsMarkedlySmallerOnRepeatedTexts) {
    std::vector<BuildRange> ranges;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        // Each range covers 6 addresses and leaves 4 free, so none overlap. The remainders by 3
        // and by 7 vary independently, which gives all four pairs of country and area: i = 0, 1, 3
        // and 7 are the first of each.
        ranges.push_back({i * 10, i * 10 + 5, i % 3 ? kChina : kTelecom, i % 7 ? kBeijing : kShanghai, i + 1});
    }
    BuildOptions inlineOptions;
    inlineOptions.shareStrings = false;
    quarnel::builder::BuildStats stats;
    std::vector<std::uint8_t> shared;
    BuildProblem problem;
    // The stats checked below belong to this build, the shared one.
    ASSERT_TRUE(LayoutDatabase(ranges, BuildOptions{}, &shared, &problem, &stats));
    const auto inlined = BuildOrDie(ranges, inlineOptions);
    // Inline: 4 + 5 + 7 bytes a record; shared: 8 for nearly every record.
    EXPECT_LT(shared.size() * 10, inlined.size() * 8) << shared.size() << " against " << inlined.size();
    EXPECT_EQ(stats.ranges, 1000u);
    // The first range of each pair has to write a location part of its own; the other 996 point to
    // one.
    EXPECT_EQ(stats.fullRedirects, 1000u - 4) << "4 distinct pairs";
}

TEST(BuilderRefusal, EveryRefusalNamesItsRangeAndReason) {
    const struct {
        const char* name;
        std::vector<BuildRange> ranges;
        BuildError error;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"no range", {}, BuildError::NoRanges, 0, "there is no range to write (a database holds at least one)"},
        {"start above end",
         {{1, 1, "a", "", 1}, {9, 8, "b", "", 2}},
         BuildError::StartAboveEnd,
         2,
         "the range starts above its end (0.0.0.9-0.0.0.8)"},
        {"overlap",
         {{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "a", "", 3}, {Ip(1, 0, 0, 128), Ip(1, 0, 1, 0), "b", "", 7}},
         BuildError::Overlap,
         7,
         "the range overlaps another (1.0.0.128-1.0.1.0 overlaps 1.0.0.0-1.0.0.255 of line 3)"},
        {"overlap, the later line sorting first",
         {{Ip(1, 0, 0, 128), Ip(1, 0, 1, 0), "b", "", 3}, {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "a", "", 7}},
         BuildError::Overlap,
         7,
         "the range overlaps another (1.0.0.0-1.0.0.255 overlaps 1.0.0.128-1.0.1.0 of line 3)"},
        {"the same start twice",
         {{5, 5, "a", "", 1}, {5, 5, "a", "", 2}},
         BuildError::Overlap,
         2,
         "the range overlaps another (0.0.0.5-0.0.0.5 overlaps 0.0.0.5-0.0.0.5 of line 1)"},
        {"NUL in a country",
         {{1, 1, std::string("a\0b", 3), "", 4}},
         BuildError::TextHasNul,
         4,
         "a text holds a NUL byte (country text)"},
        {"LF in an area",
         {{1, 1, "a", "b\nc", 5}},
         BuildError::TextHasLineBreak,
         5,
         "a text holds a line break (CR or LF) (area text)"},
        {"CR in a country",
         {{1, 1, "a\r", "", 6}},
         BuildError::TextHasLineBreak,
         6,
         "a text holds a line break (CR or LF) (country text)"},
        {"a terminal escape in an area",
         {{1, 1, "a", "\x1B]0;x\a", 7}},
         BuildError::TextHasControl,
         7,
         "a text holds a control character (--allow-control-characters lets it stand) (area text)"},
        {"DEL in a country",
         {{1, 1, "a\x7F", "", 8}},
         BuildError::TextHasControl,
         8,
         "a text holds a control character (--allow-control-characters lets it stand) (country text)"},
        {"a mode byte leading a text", {{1, 1, "\x01x", "", 9}}, BuildError::TextHasControl, 9, nullptr},
    };
    for (const auto& c : cases) {
        // The buffer starts with content, so the check for emptiness below proves that a refusal
        // clears it.
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        BuildProblem problem;
        EXPECT_FALSE(LayoutDatabase(c.ranges, BuildOptions{}, &bytes, &problem)) << c.name;
        EXPECT_EQ(problem.error, c.error) << c.name;
        EXPECT_EQ(problem.line, c.line) << c.name;
        if (c.message) {
            EXPECT_EQ(quarnel::builder::DescribeProblem(problem), c.message) << c.name;
        }
        EXPECT_TRUE(bytes.empty()) << c.name << ": no partial database is handed out";
    }
    // Allowed, control characters stand; a line break never does.
    BuildOptions allow;
    allow.allowControlCharacters = true;
    const std::vector<BuildRange> escapes = {{1, 1, "\x1B[2J", "\a\x7F", 1}};
    ExpectAnswersAsRanges(BuildOrDie(escapes, allow), escapes, "control characters allowed");
    std::vector<std::uint8_t> bytes;
    BuildProblem problem;
    EXPECT_FALSE(LayoutDatabase({{1, 1, "a\nb", "", 1}}, allow, &bytes, &problem));
    EXPECT_EQ(problem.error, BuildError::TextHasLineBreak);
}

TEST(BuilderRefusals, EveryProblemReachesTheSinkAndTheFirstIsReturned) {
    // Out of input order, nested and repeated: each range at fault is named once.
    const std::vector<BuildRange> ranges = {
        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "a", "", 1}, {9, 8, "b", "", 2},
        {Ip(1, 0, 0, 10), Ip(1, 0, 0, 20), "c", "", 3}, {Ip(1, 0, 0, 30), Ip(1, 0, 0, 40), "d\x1B", "", 4},
        {Ip(2, 0, 0, 0), Ip(2, 0, 0, 0), "e", "", 5},   {Ip(2, 0, 0, 0), Ip(2, 0, 0, 0), "f", "", 6},
    };
    std::vector<std::pair<std::size_t, BuildError>> seen;
    std::vector<std::uint8_t> bytes;
    BuildProblem problem;
    // The sink is called while the layout runs and collects line and error in the order of the
    // calls; the stats are left out with a null pointer.
    EXPECT_FALSE(LayoutDatabase(ranges, BuildOptions{}, &bytes, &problem, nullptr,
                                [&](const BuildProblem& p) { seen.emplace_back(p.line, p.error); }));
    const std::vector<std::pair<std::size_t, BuildError>> expected = {
        {2, BuildError::StartAboveEnd}, {4, BuildError::TextHasControl}, {3, BuildError::Overlap},
        {4, BuildError::Overlap},       {6, BuildError::Overlap},
    };
    EXPECT_EQ(seen, expected);
    // The problem returned is the first one the sink was given, not the last.
    EXPECT_EQ(problem.line, 2u);
    EXPECT_EQ(problem.error, BuildError::StartAboveEnd);
}

TEST(BuilderRefusals, LineProblemsKeepTheFirstByLineAndCountTheRest) {
    quarnel::builder::LineProblems problems(3);
    // With room for three, 50, 7 and 9 are kept first. The second 7 drives out 50, 1000 is passed
    // over, 2 drives out 9, and 8 comes too late. Equal lines are both kept.
    for (std::size_t line : {50, 7, 9, 7, 1000, 2, 8}) {
        problems.Add(line, "at " + std::to_string(line));
    }
    for (std::size_t line = 2000; line < 3000; ++line) {
        problems.Add(line, "later");
    }
    // The count covers what was dropped too: 7 from the first loop and 1000 from the second.
    EXPECT_EQ(problems.Count(), 1007u);
    const std::vector<std::pair<std::size_t, std::string>> first = {{2, "at 2"}, {7, "at 7"}, {7, "at 7"}};
    EXPECT_EQ(problems.First(), first);
}

TEST(BuilderLimit, RefusesWhatWouldStartAtOrBeyondTheLimit) {
    // Header 8; record 8 (end, "AB\0", area none) to 15; record 16: end, country
    // redirect, area "CD" at 24. The last start is 24.
    const std::vector<BuildRange> ranges = {{1, 1, "AB", "", 1}, {2, 2, "AB", "CD", 2}};
    BuildOptions options = LayoutOptions();
    // The limit applies to where things start, not where they end: "CD" begins at 24, below 25,
    // and may run past it.
    options.offsetLimit = 25;
    ExpectAnswersAsRanges(BuildOrDie(ranges, options), ranges, "everything starts below the limit");
    // Now the area of the second record would start exactly at the limit, which is already
    // refused.
    options.offsetLimit = 24;
    std::vector<std::uint8_t> bytes;
    BuildProblem problem;
    ASSERT_FALSE(LayoutDatabase(ranges, options, &bytes, &problem));
    EXPECT_EQ(problem.error, BuildError::TooLarge);
    EXPECT_EQ(problem.line, 2u);
    EXPECT_EQ(quarnel::builder::DescribeProblem(problem),
              "the database would be too large: every record and string must start below 16 MiB "
              "(range 0.0.0.2-0.0.0.2 would need byte 24, the limit is 24)");
    // The first record still fits, as its last part starts at 15; the second would itself begin at
    // 16.
    options.offsetLimit = 16;
    ASSERT_FALSE(LayoutDatabase(ranges, options, &bytes, &problem)) << "a record starting at the limit";
    EXPECT_EQ(problem.line, 2u);
}

TEST(BuilderLimit, RefusesARealDatabaseBeyond16MiB) {
    // 70,000 unique 250-byte areas: about 17.9 MB of strings before the index.
    std::vector<BuildRange> ranges;
    ranges.reserve(70000);
    std::string area(250, 'a');
    for (std::uint32_t i = 0; i < 70000; ++i) {
        // Writes i in base 26 into the first six letters, lowest digit first: 27 gives "bbaaaa".
        // Six letters hold far more than 70,000 values, so no area repeats and none can be shared.
        for (std::size_t k = 0, v = i; k < 6; ++k, v /= 26) {
            area[k] = static_cast<char>('a' + v % 26);
        }
        ranges.push_back({i * 4, i * 4 + 1, kChina, area, i + 1});
    }
    std::vector<std::uint8_t> bytes;
    BuildProblem problem;
    ASSERT_FALSE(LayoutDatabase(ranges, BuildOptions{}, &bytes, &problem));
    EXPECT_EQ(problem.error, BuildError::TooLarge);
    // Each record takes 4 + 4 + 251 bytes after the first; the first that reaches 2^24 is refused.
    EXPECT_GT(problem.line, 64000u);
    EXPECT_LT(problem.line, 65000u);
    EXPECT_TRUE(bytes.empty());
    // Below the limit the same kind of database is written and reads back.
    ranges.resize(60000);
    const auto ok = BuildOrDie(ranges);
    // 60,000 records of 259 bytes are about 15.5 million bytes, close to the limit but below it.
    EXPECT_GT(ok.size(), 15'000'000u);
    CIpLocator locator;
    ASSERT_EQ(locator.OpenBuffer(ok.data(), ok.size()), 1);
    char out[kLocationBufferSize];
    // This is the last address of the last range, whose record lies furthest into the file and so
    // needs the largest offsets.
    ASSERT_EQ(locator.LookupAddress(59999 * 4 + 1, out, sizeof out), 1);
    // The answer is the country followed directly by the area, cut to 99 bytes: 4 of kChina and 95
    // of the area.
    EXPECT_EQ(std::string(out), kChina + ranges.back().area.substr(0, 99 - kChina.size()));
}

} // namespace
