// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The fixture databases of the C library's test (library_test.c), laid out with the test
// support's assembler (and large_db.h) into a folder, with a manifest that the test reads:
//   open STATUS FILE   quarnel_open of FILE must return STATUS
//   answers FILE       its answers at every range boundary must be quarnel-cli lookup's
//     library_fixtures FOLDER
#include "db_assembler.h"
#include "ip_locator.h"
#include "large_db.h"
#include "quarnel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnel::test;

namespace {

// Texts shared every way the format shares them: country strings that country redirects
// point to, area strings that area references point to, and whole locations that full
// redirects point to, over enough ranges (600) that a reader builds its fast search. The
// first range starts at 0.0.0.0, the last ends at 255.255.255.255, and every fifth is
// followed by a gap.
Bytes SharedTexts() {
    const std::string countries[] = {kChina, "\xC3\xC0\xB9\xFA", "\xC8\xD5\xB1\xBE",
                                     "\xB0\xC4\xB4\xF3\xC0\xFB\xD1\xC7"};
    const std::string areas[] = {kTelecom, kBeijing, kShanghai, "Example Net", "\xC1\xAA\xCD\xA8"};
    DbAssembler db;
    std::vector<std::uint32_t> country, area, location;
    for (const auto& c : countries) {
        country.push_back(db.Here());
        db.Str(c);
    }
    for (const auto& a : areas) {
        area.push_back(db.Here());
        db.Str(a);
    }
    for (std::uint32_t k = 0; k < 12; ++k) {
        location.push_back(db.Here());
        if (k % 2 == 0) {
            db.U8(2).U24(country[k % 4]).U8(1).U24(area[k % 5]); // country redirect, area reference
        } else {
            db.Str(countries[k % 4]).U8(2).U24(area[(k + 2) % 5]); // inline country, area reference
        }
    }
    constexpr std::uint32_t kRanges = 600;
    const std::uint32_t step = 0xFFFFFFFFu / kRanges + 1;
    for (std::uint32_t r = 0; r < kRanges; ++r) {
        const std::uint32_t start = r * step;
        const std::uint32_t end = r + 1 == kRanges ? 0xFFFFFFFFu : start + step - 1 - (r % 5 == 4 ? 4096 : 0);
        const std::uint32_t rec = db.Record(end);
        switch (r % 4) {
        case 0: db.U8(1).U24(location[r % 12]); break;
        case 1: db.U8(2).U24(country[r % 4]).U8(2).U24(area[r % 5]); break;
        case 2: db.Str(countries[(r / 4) % 4]).U8(1).U24(area[(r / 4) % 5]); break;
        case 3: db.Str(countries[(r / 4) % 4]).Str(areas[(r / 4) % 5]); break;
        }
        db.Entry(start, rec);
    }
    return db.Finish();
}

// Every layout of a record: full redirects to a country redirect, to an inline country,
// to an empty country (0x00 at the target) and to a 0x01 byte (read as text); country
// redirects with and without an area; area references to strings that begin with 0x01 and
// 0x02 (read as text, no second hop); and a record without location.
Bytes Redirected() {
    DbAssembler db;
    const auto c = db.Here();
    db.Str(kChina);
    const auto a = db.Here();
    db.Str(kTelecom);
    const auto a01 = db.Here();
    db.Str("\x01 one");
    const auto a02 = db.Here();
    db.Str("\x02 two");
    const auto full02 = db.Here();
    db.U8(2).U24(c).U8(1).U24(a);
    const auto fullInline = db.Here();
    db.Str(kBeijing).U8(2).U24(a);
    const auto fullEmpty = db.Here();
    db.U8(0).Str(kTelecom);
    const auto full01 = db.Here();
    db.U8(1).Str("one").U8(0);
    std::vector<std::uint32_t> records;
    records.push_back(db.Record(Ip(1, 0, 0, 255)));
    db.U8(1).U24(full02);
    records.push_back(db.Record(Ip(2, 0, 0, 255)));
    db.U8(1).U24(fullInline);
    records.push_back(db.Record(Ip(3, 0, 0, 255)));
    db.U8(1).U24(fullEmpty);
    records.push_back(db.Record(Ip(4, 0, 0, 255)));
    db.U8(1).U24(full01);
    records.push_back(db.Record(Ip(5, 0, 0, 255)));
    db.U8(2).U24(c).U8(0);
    records.push_back(db.Record(Ip(6, 0, 0, 255)));
    db.U8(2).U24(c).U8(2).U24(a01);
    records.push_back(db.Record(Ip(7, 0, 0, 255)));
    db.Str(kShanghai).U8(1).U24(a02);
    records.push_back(db.Record(Ip(8, 0, 0, 255)));
    db.U8(0);
    records.push_back(db.Record(Ip(9, 0, 0, 255)));
    db.Str(kShanghai).Str(kTelecom);
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        db.Entry(Ip(i + 1, 0, 0, 0), records[i]);
    }
    return db.Finish();
}

// Texts cut: at the buffer's 99 bytes (in the country, in the area, before a character of
// code page 936 that would not fit), at the filler marker (in the country, in the area,
// across the join, at the start), a character split by the join, bytes that are no code
// page 936, and the characters that JSON escapes; 13 times over, 260 ranges.
Bytes CutTexts() {
    const std::string marker = kFillerMarker;
    const std::vector<std::pair<std::string, std::string>> texts = {
        {std::string(60, 'c'), std::string(60, 'a')},
        {std::string(120, 'c'), kTelecom},
        {std::string(98, 'c'), kTelecom},
        {std::string(97, 'c'), kTelecom},
        {std::string(40, 'c'), std::string(29, '\xB1') + std::string(40, '\xB2')},
        {kChina + marker, kTelecom},
        {kChina, " " + marker + " tail"},
        {kChina + marker.substr(0, 3), marker.substr(3) + kTelecom},
        {marker, kTelecom},
        {kChina + "\xD6", "\xD0" + kTelecom},
        {"\x80\xFF", "\x81"},
        {"quote\" back\\slash", "\x7F tab\t bell\x07"},
        {kChina, ""},
        {"", ""},
        {"\xA1\xA1", "\xFE\xFE\xFE"},
        {std::string(50, '\xB1'), std::string(50, '\xB2')},
        {"L", std::string(98, '\xB3')},
        {kBeijing, kShanghai + marker},
        {"Example", " Net"},
        {kShanghai, kTelecom},
    };
    std::vector<Range> ranges;
    for (std::uint32_t copy = 0; copy < 13; ++copy) {
        for (std::uint32_t t = 0; t < texts.size(); ++t) {
            const std::uint32_t start = Ip(10 + copy, static_cast<std::uint32_t>(t), 0, 0);
            ranges.push_back({start, start + 0xFFFF, texts[t].first, texts[t].second});
        }
    }
    return InlineDb(ranges);
}

// Files that open but hold what no writer would: a record, a string, a redirect and an
// area reference outside the file, a string without its NUL, a full redirect that points
// at itself, and an index not sorted by start.
struct Hostile {
    const char* name;
    Bytes bytes;
};

std::vector<Hostile> HostileFiles() {
    std::vector<Hostile> files;
    {
        DbAssembler db;
        const auto r = db.Record(Ip(1, 0, 0, 255));
        db.Str(kChina).Str(kTelecom);
        db.Entry(Ip(1, 0, 0, 0), r);
        db.Entry(Ip(2, 0, 0, 0), 0xFFFFF0);
        files.push_back({"record-outside.dat", db.Finish()});
    }
    {
        DbAssembler db;
        const auto r1 = db.Record(Ip(1, 0, 0, 255));
        db.U8(1).U24(0xFFFF00);
        const auto r2 = db.Record(Ip(2, 0, 0, 255));
        db.U8(2).U24(0xFFFF00).U8(0);
        const auto r3 = db.Record(Ip(3, 0, 0, 255));
        db.Str(kChina).U8(1).U24(0xFFFF00);
        const auto self = db.Here();
        const auto r4 = db.Record(Ip(4, 0, 0, 255));
        db.U8(1).U24(self + 4);
        db.Entry(Ip(1, 0, 0, 0), r1);
        db.Entry(Ip(2, 0, 0, 0), r2);
        db.Entry(Ip(3, 0, 0, 0), r3);
        db.Entry(Ip(4, 0, 0, 0), r4);
        files.push_back({"redirect-outside.dat", db.Finish()});
    }
    {
        // The index first, then a record whose area runs to the end of the file.
        Bytes b;
        Put(b, 0, U32Bytes(8) + U32Bytes(8));
        Put(b, 8, U32Bytes(Ip(1, 0, 0, 0)) + U24Bytes(15));
        Put(b, 15, U32Bytes(Ip(1, 0, 0, 255)) + kChina + std::string(1, '\0') + "no end");
        files.push_back({"unterminated.dat", b});
    }
    {
        DbAssembler db;
        const auto r1 = db.Record(Ip(1, 0, 0, 255));
        db.Str(kChina).Str(kTelecom);
        const auto r2 = db.Record(Ip(2, 0, 0, 255));
        db.Str(kShanghai).U8(0);
        const auto r3 = db.Record(Ip(3, 0, 0, 255));
        db.Str(kBeijing).U8(0);
        db.Entry(Ip(2, 0, 0, 0), r2);
        db.Entry(Ip(1, 0, 0, 0), r1);
        db.Entry(Ip(3, 0, 0, 0), r3);
        files.push_back({"unsorted.dat", db.Finish()});
    }
    return files;
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "library_fixtures: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: library_fixtures FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string manifest;
    auto add = [&](const std::string& name, const Bytes& bytes, int status, bool answers) {
        Write(dir + "/" + name, bytes);
        manifest += "open " + std::to_string(status) + " " + name + "\n";
        if (answers) {
            manifest += "answers " + name + "\n";
        }
    };
    add("shared.dat", SharedTexts(), QUARNEL_OK, true);
    add("redirected.dat", Redirected(), QUARNEL_OK, true);
    add("cut.dat", CutTexts(), QUARNEL_OK, true);
    add("mixed.dat", MixedFormsDb(), QUARNEL_OK, true);
    // For the threads: 200,000 ranges and their few thousand texts.
    add("large.dat", LargeDb(200000, 7), QUARNEL_OK, false);
    for (const auto& h : HostileFiles()) {
        add(h.name, h.bytes, QUARNEL_OK, true);
    }
    // Files that do not open: empty, shorter than the header, the index wrapped, outside
    // the file, and cut short.
    const int invalid = QUARNEL_ERROR_INVALID_DATABASE;
    add("empty.dat", {}, invalid, false);
    add("short.dat", Bytes{1, 2, 3, 4, 5, 6, 7}, invalid, false);
    Bytes wrapped = MixedFormsDb();
    Put(wrapped, 0, U32Bytes(70) + U32Bytes(62));
    add("wrapped.dat", wrapped, invalid, false);
    Bytes outside = MixedFormsDb();
    Put(outside, 4, U32Bytes(0x7FFFFFF0));
    add("outside.dat", outside, invalid, false);
    Bytes cut = MixedFormsDb();
    cut.resize(cut.size() - 3);
    add("index-cut.dat", cut, invalid, false);

    std::ofstream out(dir + "/manifest.txt");
    out << manifest;
    return out ? 0 : 1;
}
