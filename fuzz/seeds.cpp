// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The seed inputs: every record layout of the format, the search's boundaries, a text cut
// at the buffer's end and the filler marker, the address texts of the rules, and MMDB
// files (an export, an IPv6 file with an alias of its IPv4 part, unmappable texts).
#include "seeds.h"

#include "db_assembler.h"
#include "ip_locator.h"
#include "mmdb_export.h"
#include "mmdb_writer.h"

#include <algorithm>
#include <string>

namespace quarnel::fuzz {
namespace {

using quarnel::test::Bytes;
using quarnel::test::DbAssembler;
using quarnel::test::Ip;
namespace t = quarnel::test;

Bytes EveryLayout() {
    DbAssembler db;
    const auto country = db.Here();
    db.Str(t::kChina);
    const auto area = db.Here();
    db.Str(t::kTelecom);
    const auto full02 = db.Here(); // full-redirect target that is a country redirect
    db.U8(2).U24(country).U8(1).U24(area);
    const auto fullInline = db.Here(); // full-redirect target with an inline country
    db.Str(t::kBeijing).U8(2).U24(area);
    const auto emptyCountry = db.Here();
    db.U8(0).Str(t::kTelecom);
    const auto r1 = db.Record(Ip(1, 0, 0, 255));
    db.Str(t::kShanghai).Str(t::kTelecom);
    const auto r2 = db.Record(Ip(2, 0, 0, 255));
    db.U8(1).U24(full02);
    const auto r3 = db.Record(Ip(3, 0, 0, 255));
    db.U8(1).U24(fullInline);
    const auto r4 = db.Record(Ip(4, 0, 0, 255));
    db.U8(2).U24(country).U8(0);
    const auto r5 = db.Record(Ip(5, 0, 0, 255));
    db.U8(1).U24(emptyCountry);
    const auto r6 = db.Record(Ip(6, 0, 0, 255));
    db.U8(0);
    const auto r7 = db.Record(Ip(7, 0, 0, 255));
    db.Str(std::string("edition ") + kFillerMarker).U8(0);
    const auto r8 = db.Record(0xFFFFFFFFu);
    db.Str(std::string(60, '\xB1')).Str(std::string(60, '\xB2')); // cut at a character boundary
    db.Entry(Ip(1, 0, 0, 0), r1);
    db.Entry(Ip(2, 0, 0, 0), r2);
    db.Entry(Ip(3, 0, 0, 0), r3);
    db.Entry(Ip(4, 0, 0, 0), r4);
    db.Entry(Ip(5, 0, 0, 0), r5);
    db.Entry(Ip(6, 0, 0, 0), r6);
    db.Entry(Ip(7, 0, 0, 0), r7);
    db.Entry(Ip(200, 0, 0, 0), r8);
    return db.Finish();
}

void SetU32(Bytes& b, std::size_t at, std::uint32_t v, int width = 4) {
    for (int i = 0; i < width; ++i) {
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The index first, then the records: the layout in which a cut file keeps its index.
Bytes IndexFirst() {
    DbAssembler db;
    db.Pad(14);
    const auto r1 = db.Record(Ip(10, 0, 0, 9));
    db.Str(t::kChina).Str(t::kBeijing);
    const auto r2 = db.Record(Ip(10, 0, 1, 9));
    db.U8(2).U24(r1 + 4).U8(2).U24(r1 + 9);
    Bytes b = db.Finish(); // no entries of its own: the header is set below
    SetU32(b, 0, 8);
    SetU32(b, 4, 15);
    SetU32(b, 8, Ip(10, 0, 0, 0));
    SetU32(b, 12, r1, 3);
    SetU32(b, 15, Ip(10, 0, 1, 0));
    SetU32(b, 19, r2, 3);
    return b;
}

std::vector<Seed> DatabaseSeeds() {
    std::vector<Seed> seeds = {
        {"every-layout", EveryLayout()},
        {"one-entry", t::InlineDb({{0, 0xFFFFFFFFu, t::kChina, ""}})},
        {"gaps", t::InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 0), "a", "b"},
                              {Ip(1, 0, 0, 2), Ip(1, 0, 0, 3), "c", ""},
                              {Ip(9, 9, 9, 9), Ip(10, 0, 0, 0), t::kBeijing, t::kTelecom}})},
        {"wrapped-index", Bytes{16, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    Bytes indexFirst = IndexFirst();
    indexFirst.resize(indexFirst.size() - 2); // the last record's area runs off the end
    seeds.push_back({"index-first", IndexFirst()});
    seeds.push_back({"index-first-cut", indexFirst});
    return seeds;
}

std::vector<Seed> AddressSeeds() {
    const char* texts[] = {"1.1.1.1",   "111.111.111.111", "0.0.0.0",         "255.255.255.255",
                           "010.0.0.1", " 1.2.3.4",        "1. 2.3.4",        "+1.2.3.4",
                           "-0.2.3.4",  "1.2.3.4 ",        "1 .2.3.4",        "1.2.3.256",
                           "1.2.3",     "1.2.3.4.5",       "\t1.\n2.\v3.\f4", "0001.2.3.4"};
    std::vector<Seed> seeds;
    for (const char* text : texts) {
        const std::string s(text);
        seeds.push_back({"text-" + std::to_string(seeds.size()), Bytes(s.begin(), s.end())});
    }
    return seeds;
}

Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A seed whose first byte steers the target, then its text.
Bytes Text(std::uint8_t control, std::string_view s) {
    Bytes bytes(s.size() + 1, control);
    std::copy(s.begin(), s.end(), bytes.begin() + 1);
    return bytes;
}

// The first byte of a batch seed chooses whether a long first line goes in front (low
// three bits 001) and how far before the read boundary the rest starts (the bits above),
// or location texts in UTF-8 (low three bits 11x).
std::vector<Seed> BatchSeeds() {
    using namespace std::string_view_literals;
    return {
        {"lines", Text(0x00, "1.0.0.1\n10.0.0.5\r\n\n1.0.2.3\n\n"sv)},
        {"text-mode", Text(0x00, "1.0.0.1\r\r\n\r\x00x\n 1.0.0.1\x1A"
                                 "1.0.0.1\n"sv)},
        {"no-last-newline", Text(0x00, "1.0.0.1\n255.255.255.255\n0.0.0.0\n1.0.0.1"sv)},
        {"cr-at-the-boundary", Text("\x01\r\n1.0.0.1\r"sv)},
        {"lf-at-the-boundary", Text(0x39, "1.0.0.1\r\n\n"sv)},
        {"binary", Text("\x05\x81\xFF\x00\x01\x02\xB1\n\xFE\r"sv)},
        {"utf-8", Text(0x06, "1.0.0.1\n1.0.2.3\n1.0.0.2\nx\n"sv)},
    };
}

// The first byte of a filter seed chooses the sizes of the pieces fed.
std::vector<Seed> FilterSeeds() {
    using namespace std::string_view_literals;
    return {
        {"log", Text(0x07, "Dec 18 sshd[42]: from 1.2.3.4 port 22; (10.0.0.1), 8.8.8.8:53\n"sv)},
        {"not-addresses", Text(0x01, "1.2.3.4.5 999.1.1.1 1.2.3 1234.1.1.1 01.2.3.4 v1.2.3.4\n"sv)},
        {"edges", Text(0x02, "211.2.3.4. 1.2.3.4..5 1.2.3.4.x 255.255.255.255 0.0.0.0"sv)},
        {"binary", Text("\x03\x00\xFF"
                        "1.2.3.4\x00\xB1\xB1"
                        "5.6.7.8"sv)},
    };
}

// The first byte of a CSV seed chooses the encoding (bit 0: gbk) and replacement (bit 1).
std::vector<Seed> CsvSeeds() {
    using namespace std::string_view_literals;
    return {
        {"utf-8", Text(0x00, "start,end,country,area\n"
                             "1.0.0.0,1.0.0.255,\xE4\xB8\xAD\xE5\x9B\xBD,\xE7\x94\xB5\xE4\xBF\xA1\n"
                             "16777472,16777727,\xE4\xB8\xAD\xE5\x9B\xBD,\n"
                             "2.0.0.0,2.0.0.9,\"a, \"\"quoted\"\" text\",x\n"sv)},
        {"gbk", Text(0x01, "1.0.0.0,1.0.0.255,\xD6\xD0\xB9\xFA,\xB5\xE7\xD0\xC5\r\n"
                           "3.0.0.0,3.255.255.255,\xD6\xD0\xB9\xFA,\r\n"sv)},
        {"replace", Text(0x02, "0.0.0.0,0.255.255.255,\xF0\x9F\x98\x80,\n\n"
                               "255.0.0.0,255.255.255.255,top,\x01x\n"sv)},
        {"refused", Text(0x00, "2.0.0.0,1.0.0.0,a,b\n1.0.0.0,1.0.0.9,\"open\n"sv)},
    };
}

// A library seed: the steering byte (bit 0: GBK), an address text and its NUL, then a
// database seed.
std::vector<Seed> LibrarySeeds() {
    const char* texts[] = {"1.0.0.1", " 2.0.0.9", "0.0.0.0", "200.1.2.3", "1.0.0.1 ", ""};
    std::vector<Seed> seeds;
    std::uint8_t steer = 0;
    for (const auto& db : DatabaseSeeds()) {
        for (const char* text : texts) {
            Bytes bytes = Text(steer++ & 1, text);
            bytes.push_back(0);
            bytes.insert(bytes.end(), db.bytes.begin(), db.bytes.end());
            seeds.push_back({db.name + "-" + std::to_string(seeds.size()), bytes});
        }
    }
    return seeds;
}

// An MMDB file of the networks and their values, behind the seed's control byte.
Bytes MmdbSeed(std::uint8_t control, unsigned ipVersion, std::vector<quarnel::mmdb::NetworkValue> networks) {
    quarnel::mmdb::Metadata metadata;
    metadata.databaseType = "Quarnel-Seed";
    Bytes bytes;
    quarnel::mmdb::WriteError error = quarnel::mmdb::WriteError::None;
    quarnel::mmdb::WriteMmdbOf(ipVersion, std::move(networks), metadata, &bytes, &error);
    bytes.insert(bytes.begin(), control);
    return bytes;
}

// The first byte of an MMDB seed: bit 0 replaces unmappable characters, bit 1 reads
// country_code instead of the export's paths, bit 2 allows control characters.
std::vector<Seed> MmdbSeeds() {
    using namespace quarnel::mmdb;
    const Bytes db = t::MixedFormsDb();
    CIpLocator locator;
    locator.OpenBuffer(db.data(), db.size());
    Bytes exported{0x00};
    Bytes bytes;
    WriteError error = WriteError::None;
    ExportMmdb(locator, {}, &bytes, &error);
    exported.insert(exported.end(), bytes.begin(), bytes.end());

    auto v6 = [](std::uint8_t tenth, std::uint8_t eleventh, std::uint32_t ipv4, unsigned prefix) {
        Network n = Ipv4Network(ipv4, 0, 0);
        Network six;
        six.address[10] = tenth;
        six.address[11] = eleventh;
        std::copy(n.address.begin(), n.address.begin() + 4, six.address.begin() + 12);
        six.prefix = 96 + prefix;
        return six;
    };
    auto code = [](const char* text) { return Value::Map({{"country_code", Value::String(text)}}); };
    auto place = [](const char* country, const char* area) {
        return Value::Map({{"country", Value::Map({{"names", Value::Map({{"zh-CN", Value::String(country)}})}})},
                           {"area", Value::String(area)}});
    };
    using namespace std::string_view_literals;
    return {
        {"export", exported},
        {"ipv6-aliases",
         MmdbSeed(0x02, 6,
                  {{v6(0, 0, Ip(1, 0, 0, 0), 24), code("CN")}, {v6(0xFF, 0xFF, Ip(1, 0, 0, 0), 24), code("XX")}})},
        {"unmappable", MmdbSeed(0x01, 4,
                                {{Ipv4Network(Ip(1, 0, 0, 0), 25, 0), place("a\xF0\x9F\x98\x80", "b")},
                                 {Ipv4Network(Ip(1, 0, 0, 128), 25, 0), place("a\xF0\x9F\x98\x80", "b")},
                                 {Ipv4Network(Ip(9, 0, 0, 0), 8, 0), code("US")}})},
        {"not-mmdb", Text(0x00, "not an MMDB file\n"sv)},
    };
}

// The first byte of a service seed: odd for a lookup path, even for a POST body.
std::vector<Seed> ServiceSeeds() {
    using namespace std::string_literals;
    // The choosing byte apart from the text, so that no hex escape runs into it.
    const std::pair<const char*, std::string> seeds[] = {
        {"path-address", "\x01"s + "1.0.0.1"},
        {"path-escaped", "\x01"s + "%31.%30.0.1?x=%zz"},
        {"path-bad-escape", "\x01"s + "1.0.0.1%2"},
        {"path-nul", "\x01"s + "1.0.0.1%00"},
        {"body-lines", "\x00"s + "1.0.0.1\r\n\n2.1.0.5\nnot an address\n\xff\xfe\n3.2.0.1"},
    };
    std::vector<Seed> out;
    for (const auto& [name, text] : seeds) {
        out.push_back({name, std::vector<std::uint8_t>(text.begin(), text.end())});
    }
    return out;
}

} // namespace

std::vector<Seed> SeedsFor(std::string_view target) {
    if (target == "mmdb") {
        return MmdbSeeds();
    }
    if (target == "database") {
        return DatabaseSeeds();
    }
    if (target == "address") {
        return AddressSeeds();
    }
    if (target == "csv") {
        return CsvSeeds();
    }
    if (target == "batch") {
        return BatchSeeds();
    }
    if (target == "filter") {
        return FilterSeeds();
    }
    if (target == "service") {
        return ServiceSeeds();
    }
    if (target == "library") {
        return LibrarySeeds();
    }
    return {};
}

} // namespace quarnel::fuzz
