// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The record layout: every mode of the location part, the one-hop rules, the join of
// country and area, and the cut of long texts.
#include "lookups.h"

#include <gtest/gtest.h>

using namespace quarnel::test;

namespace {

constexpr std::uint32_t kStart = Ip(10, 0, 0, 0);
constexpr std::uint32_t kEnd = Ip(10, 0, 0, 255);

// One range whose record's location part is laid out by the callback; strings the
// record points at are written before it, so their offsets are known.
template <typename F> Bytes OneRecord(F layout) {
    DbAssembler db;
    // The layout has to run first, because the index entry needs the record's offset. The callback
    // must therefore return the value it got from Record(), not the position reached after writing
    // the location part.
    const std::uint32_t rec = layout(db);
    db.Entry(kStart, rec);
    return db.Finish();
}

struct LayoutCase {
    const char* name;
    Bytes db;
    // nullopt means the lookup reports no location at all. That differs from an empty string,
    // which is a location whose text happens to be empty.
    std::optional<std::string> expected;
};

std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"inline country and inline area", OneRecord([](DbAssembler& db) {
                         auto r = db.Record(kEnd);
                         db.Str(kChina).Str(kBeijing);
                         return r;
                     }),
                     kChina + kBeijing});
    cases.push_back({"inline country, no area", OneRecord([](DbAssembler& db) {
                         auto r = db.Record(kEnd);
                         // The zero byte stands where the area text would begin, so the area is
                         // empty and the country is returned alone.
                         db.Str(kChina).U8(0);
                         return r;
                     }),
                     kChina});
    cases.push_back({"location part 0x00 has no location", OneRecord([](DbAssembler& db) {
                         auto r = db.Record(kEnd);
                         // A text follows the zero byte on purpose: a decoder that skipped the
                         // byte and read on would return kChina instead of no location.
                         db.U8(0).Str(kChina);
                         return r;
                     }),
                     std::nullopt});
    cases.push_back({"country redirect, inline area at record + 8", OneRecord([](DbAssembler& db) {
                         auto c = db.Here();
                         db.Str(kChina);
                         auto r = db.Record(kEnd);
                         // The area offset follows from the sizes: 4 bytes of end address, 1 mode
                         // byte and 3 bytes of offset put the area at record + 8, right after the
                         // redirect and not after the country text it points to.
                         db.U8(2).U24(c).Str(kTelecom);
                         return r;
                     }),
                     kChina + kTelecom});
    cases.push_back({"country redirect with area byte 0x00", OneRecord([](DbAssembler& db) {
                         auto c = db.Here();
                         db.Str(kChina);
                         auto r = db.Record(kEnd);
                         db.U8(2).U24(c).U8(0);
                         return r;
                     }),
                     kChina});
    cases.push_back({"full redirect to an inline country and area", OneRecord([](DbAssembler& db) {
                         auto x = db.Here();
                         db.Str(kChina).Str(kShanghai);
                         auto r = db.Record(kEnd);
                         db.U8(1).U24(x);
                         return r;
                     }),
                     kChina + kShanghai});
    cases.push_back({"full redirect to a country redirect takes the area from X + 4", OneRecord([](DbAssembler& db) {
                         auto c = db.Here();
                         // "wrong" sits directly behind the redirected country text. A decoder
                         // that looked for the area there, rather than after the 4-byte redirect
                         // at X, would return it and fail this row.
                         db.Str(kChina).Str("wrong");
                         auto x = db.Here();
                         db.U8(2).U24(c).Str(kTelecom);
                         auto r = db.Record(kEnd);
                         db.U8(1).U24(x);
                         return r;
                     }),
                     kChina + kTelecom});
    cases.push_back({"full redirect whose target is 0x01 reads it as text, no second hop",
                     OneRecord([](DbAssembler& db) {
                         auto x = db.Here();
                         // The literal is split because A and B are hex digits and would otherwise
                         // be taken into the \x01 escape. The first zero byte ends the country
                         // text and the second is the empty area, so the expected result is the
                         // three bytes 0x01, 'A', 'B'.
                         db.Raw("\x01"
                                "AB")
                             .U8(0)
                             .U8(0);
                         auto r = db.Record(kEnd);
                         db.U8(1).U24(x);
                         return r;
                     }),
                     std::string("\x01"
                                 "AB")});
    cases.push_back({"full redirect whose target is 0x00: empty country, area at X + 1", OneRecord([](DbAssembler& db) {
                         auto x = db.Here();
                         // The same zero byte that means no location when it stands in the record
                         // is just an empty country once a full redirect has led to it. The area
                         // is then read from the next byte, and the result is kTelecom alone.
                         db.U8(0).Str(kTelecom);
                         auto r = db.Record(kEnd);
                         db.U8(1).U24(x);
                         return r;
                     }),
                     kTelecom});
    cases.push_back({"area reference 0x01", OneRecord([](DbAssembler& db) {
                         auto a = db.Here();
                         db.Str(kTelecom);
                         auto r = db.Record(kEnd);
                         db.Str(kChina).U8(1).U24(a);
                         return r;
                     }),
                     kChina + kTelecom});
    cases.push_back({"area reference 0x02", OneRecord([](DbAssembler& db) {
                         auto a = db.Here();
                         db.Str(kTelecom);
                         auto r = db.Record(kEnd);
                         // Same layout as the row before except for the mode byte: after the
                         // country text, 0x01 and 0x02 both introduce a 3-byte offset to the area.
                         db.Str(kChina).U8(2).U24(a);
                         return r;
                     }),
                     kChina + kTelecom});
    cases.push_back({"area reference to a text starting 0x02 yields those bytes", OneRecord([](DbAssembler& db) {
                         auto a = db.Here();
                         // The target looks like another area reference but is read as text up to
                         // its first zero byte, giving 0x02 0x10 after the "X".
                         db.Raw("\x02\x10\x00\x00").U8(0);
                         auto r = db.Record(kEnd);
                         db.Str("X").U8(1).U24(a);
                         return r;
                     }),
                     std::string("X\x02\x10")});
    cases.push_back({"country redirect target starting 0x01 is plain text", OneRecord([](DbAssembler& db) {
                         auto c = db.Here();
                         db.Raw("\x01"
                                "C")
                             .U8(0);
                         auto r = db.Record(kEnd);
                         db.U8(2).U24(c).U8(0);
                         return r;
                     }),
                     std::string("\x01"
                                 "C")});
    cases.push_back({"redirect chain through X + 1 reads the country as plain text", OneRecord([](DbAssembler& db) {
                         auto c = db.Here();
                         db.Raw("\x02"
                                "Q")
                             .U8(0);
                         auto x = db.Here();
                         db.U8(2).U24(c).U8(0);
                         auto r = db.Record(kEnd);
                         // Two redirects are followed here, the full one to X and the country one
                         // from X to c. The 0x02 found at c is then part of the text, so a chain
                         // of offsets cannot grow further.
                         db.U8(1).U24(x);
                         return r;
                     }),
                     std::string("\x02"
                                 "Q")});
    return cases;
}

TEST(LocatorFormat, EveryLayoutRowDecodes) {
    for (const auto& c : LayoutCases()) {
        EXPECT_EQ(LookupIn(c.db, kStart + 7), c.expected) << "case: " << c.name;
    }
}

TEST(LocatorFormat, CountryAndAreaRunTogetherWithoutSeparator) {
    const Bytes db = InlineDb({{kStart, kEnd, "A ", " B"}});
    // The two spaces come from the texts themselves, one from each side, which also shows that
    // neither text is trimmed.
    EXPECT_EQ(LookupIn(db, kStart), std::string("A  B"));
}

TEST(LocatorFormat, LongTextIsCutAtACharacterBoundary) {
    // 49 two-byte characters (98 bytes) and then one more: the 99-byte limit would split it.
    std::string country;
    for (int i = 0; i < 49; ++i) {
        country += "\xD6\xD0";
    }
    // With the leading "A" the country takes 1 + 98 = 99 bytes, which fills the limit exactly and
    // leaves no room for any of kTelecom.
    const Bytes twoByte = InlineDb({{kStart, kEnd, "A" + country, kTelecom}});
    auto text = LookupIn(twoByte, kStart);
    // The optional is dereferenced next, so the test must stop here if the lookup found nothing.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "A" + country) << "the cut must keep whole characters";

    const Bytes ascii = InlineDb({{kStart, kEnd, std::string(60, 'c'), std::string(60, 'a')}});
    text = LookupIn(ascii, kStart);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::string(60, 'c') + std::string(39, 'a')) << "ASCII fills all 99 bytes";

    // A character that straddles the join of country and area is not split either.
    const Bytes joined = InlineDb({{kStart, kEnd, std::string(98, 'c'), kChina}});
    // One byte is still free after the 98 letters, but it could hold just half of the area's first
    // character. The result therefore stays at 98 bytes.
    EXPECT_EQ(LookupIn(joined, kStart), std::string(98, 'c'));

    // A small buffer: the copy stays inside it, NUL included.
    EXPECT_EQ(LookupIn(twoByte, kStart, 4), std::string("A\xD6\xD0"));
    // A buffer of one byte has room for the NUL alone. The lookup still succeeds, with an empty
    // text rather than nullopt.
    EXPECT_EQ(LookupIn(twoByte, kStart, 1), std::string());
}

TEST(LocatorFormat, FillerMarkerIsCutWhereverItStands) {
    const std::string marker = kFillerMarker;
    // The partial-marker row below takes the first 7 bytes, which is one byte short of the marker
    // only while its length is 8.
    ASSERT_EQ(marker.size(), 8u);
    const Bytes db = InlineDb({
        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), marker, ""},
        {Ip(2, 0, 0, 0), Ip(2, 0, 0, 255), kChina, " " + marker},
        {Ip(3, 0, 0, 0), Ip(3, 0, 0, 255), kChina, kTelecom + marker + "tail" + marker},
        {Ip(4, 0, 0, 0), Ip(4, 0, 0, 255), kChina, marker.substr(0, 7)},
    });
    EXPECT_EQ(ShowIn(db, "1.0.0.1"), "") << "a text that begins with the marker becomes empty";
    EXPECT_EQ(ShowIn(db, "2.0.0.1"), kChina + " ") << "the space before the marker stays";
    // Everything from the first marker on is dropped, including "tail". Cutting at the last
    // marker, or merely removing the markers, would leave "tail" in the text.
    EXPECT_EQ(ShowIn(db, "3.0.0.1"), kChina + kTelecom) << "cut at the first occurrence";
    EXPECT_EQ(ShowIn(db, "4.0.0.1"), kChina + marker.substr(0, 7)) << "part of the marker is not the marker";
    EXPECT_EQ(ShowIn(db, "5.0.0.1"), kFallback) << "the fallback text is never cut";
}

} // namespace
