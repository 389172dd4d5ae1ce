// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The MMDB writer read back by libmaxminddb: values of every type and size form, pointers
// of every size, values stored once, trees of each record size and of both IP versions,
// the metadata, the fewest networks of a range, and the networks the writer refuses.
#include "address_text.h"
#include "cidr.h"
#include "mmdb_files.h"
#include "mmdb_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace quarnel::test;
using namespace quarnel::mmdb;

namespace {

std::string NetworksText(std::uint32_t first, std::uint32_t last) {
    std::string text;
    ForEachNetwork(first, last, [&](std::uint32_t address, unsigned prefix) {
        char dotted[16];
        quarnel::FormatAddress(address, dotted);
        // The space goes before a network unless it is the first, so the text has none at either
        // end and can be compared exactly.
        text += (text.empty() ? "" : " ") + std::string(dotted) + "/" + std::to_string(prefix);
        return true;
    });
    return text;
}

std::size_t NetworkCount(std::uint32_t first, std::uint32_t last) {
    std::size_t count = 0;
    // Counts and returns true in one expression: the count is above zero after the increment, so
    // the walk is not stopped.
    ForEachNetwork(first, last, [&](std::uint32_t, unsigned) { return ++count != 0; });
    return count;
}

TEST(MmdbCidr, RangesSplitIntoTheFewestNetworks) {
    const struct {
        std::uint32_t first, last;
        const char* networks;
    } cases[] = {
        {0, 0xFFFFFFFF, "0.0.0.0/0"},
        {0, 0, "0.0.0.0/32"},
        {0xFFFFFFFF, 0xFFFFFFFF, "255.255.255.255/32"},
        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "1.0.0.0/24"},
        {Ip(1, 0, 0, 1), Ip(1, 0, 0, 6), "1.0.0.1/32 1.0.0.2/31 1.0.0.4/31 1.0.0.6/32"},
        {Ip(10, 0, 0, 0), Ip(10, 1, 255, 255), "10.0.0.0/15"},
        {Ip(10, 0, 0, 0), Ip(10, 2, 0, 0), "10.0.0.0/15 10.2.0.0/32"},
        {Ip(128, 0, 0, 0), 0xFFFFFFFF, "128.0.0.0/1"},
        {Ip(127, 255, 255, 255), Ip(128, 0, 0, 0), "127.255.255.255/32 128.0.0.0/32"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworksText(c.first, c.last), c.networks) << "the range " << c.first << "-" << c.last;
    }
    // The worst ranges: every prefix length on both sides.
    EXPECT_EQ(NetworkCount(1, 0xFFFFFFFE), 62u);
    EXPECT_EQ(NetworkCount(Ip(10, 0, 0, 1), Ip(10, 255, 255, 254)), 46u);
}

TEST(MmdbData, PointersHaveTheFormatsBytesAtEachSizesEdges) {
    // The longer forms start counting where the shorter ones end: 2048 is written as 0 in the two
    // bytes after the control byte, and 526335 as 526335 - 2048 = 0x7FFFF, which fills the form.
    // The four-byte form subtracts nothing, so 134744064 appears as it is, 08 08 08 00.
    const struct {
        std::uint32_t offset;
        Bytes bytes;
    } cases[] = {
        {0, {0x20, 0x00}},
        {2047, {0x27, 0xFF}},
        {2048, {0x28, 0x00, 0x00}},
        {526335, {0x2F, 0xFF, 0xFF}},
        {526336, {0x30, 0x00, 0x00, 0x00}},
        {134744063, {0x37, 0xFF, 0xFF, 0xFF}},
        {134744064, {0x38, 0x08, 0x08, 0x08, 0x00}},
        {0xFFFFFFFF, {0x38, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Bytes out;
        AppendPointer(&out, c.offset);
        EXPECT_EQ(out, c.bytes) << "a pointer to " << c.offset;
    }
}

// A file whose networks 1.0.K.0/24 hold the values given, and libmaxminddb on it.
struct ValuesFile {
    // The index of a value becomes the third part of its network's address, so at most 256 values
    // fit. The networks are made in rising order, which the writer requires.
    explicit ValuesFile(const std::vector<Value>& values) {
        std::vector<FixtureNetwork> networks;
        for (std::size_t k = 0; k < values.size(); ++k) {
            networks.push_back({"1.0." + std::to_string(k) + ".0/24", Value::Map({{"v", values[k]}})});
        }
        // The file must be on disk before the reader opens it. Members are destroyed in reverse
        // order of declaration, so the reader goes before the directory that holds its file.
        reader = std::make_unique<MmdbReader>(dir.Write("values.mmdb", MmdbFile(4, networks)).string());
    }
    // Reads value k, or a part of it when keys name a path into it: {"1", "k"} is looked up as
    // "v", "1", "k". A failed expectation does not stop the function, so the caller gets the data
    // even then. A string in it is a pointer into the reader's database without an ending NUL, so
    // data_size must be used with it.
    MMDB_entry_data_s Get(std::size_t k, std::vector<const char*> keys) const {
        auto answer = reader->Lookup(Ip(1, 0, static_cast<std::uint32_t>(k), 7));
        keys.insert(keys.begin(), "v");
        // MMDB_aget_value finds the end of the path by this null pointer.
        keys.push_back(nullptr);
        MMDB_entry_data_s data{};
        EXPECT_TRUE(reader->IsOpen()) << MMDB_strerror(reader->Status());
        EXPECT_EQ(MMDB_aget_value(&answer.entry, &data, keys.data()), MMDB_SUCCESS) << "value " << k;
        return data;
    }
    TempDir dir;
    std::unique_ptr<MmdbReader> reader; // open while the values read from it are used
};

TEST(MmdbData, ValuesOfEveryTypeAndSizeFormReadBack) {
    // Strings at the edges of the size forms: in the control byte, one, two and three
    // more bytes.
    const std::size_t lengths[] = {0, 1, 28, 29, 284, 285, 65820, 65821, 70000};
    std::vector<Value> values;
    for (std::size_t length : lengths) {
        std::string text(length, 'x');
        if (length) {
            // A different last character shows a string that was read short or from a shifted
            // start. The empty string has no last character, so it is left out.
            text.back() = 'y';
        }
        values.push_back(Value::String(text));
    }
    // The index of the first value after the strings, and so also the number of strings. Below it,
    // an index into values is also one into lengths.
    const std::size_t numbers = values.size();
    values.push_back(Value::Unsigned(Type::Uint16, 0));
    values.push_back(Value::Unsigned(Type::Uint16, 65535));
    // The format lets integers drop leading zero bytes: 256 needs two bytes, while 0 needs none.
    values.push_back(Value::Unsigned(Type::Uint32, 256));
    values.push_back(Value::Unsigned(Type::Uint32, 0xFFFFFFFF));
    values.push_back(Value::Unsigned(Type::Uint64, std::numeric_limits<std::uint64_t>::max()));
    values.push_back(Value::Int32(-2));
    values.push_back(Value::Int32(7));
    // -2.5 has an exact binary form, so the test can compare it for equality.
    values.push_back(Value::Double(-2.5));
    values.push_back(Value::Boolean(true));
    values.push_back(Value::Boolean(false));
    const std::size_t nested = values.size();
    values.push_back(Value::Array({Value::String("a"), Value::Map({{"k", Value::String("deep")}})}));
    std::vector<Value> many;
    // 300 elements are more than 284, so the array's count takes the two-byte size form too: 300 -
    // 285 = 15.
    for (int i = 0; i < 300; ++i) {
        many.push_back(Value::Unsigned(Type::Uint16, static_cast<std::uint64_t>(i)));
    }
    values.push_back(Value::Array(many));

    const ValuesFile file(values);
    for (std::size_t k = 0; k < numbers; ++k) {
        const auto d = file.Get(k, {});
        // Stops here on a wrong type, because the data is a union and its string pointer would
        // then be meaningless.
        ASSERT_EQ(d.type, MMDB_DATA_TYPE_UTF8_STRING) << "string of " << lengths[k] << " bytes";
        EXPECT_EQ(std::string(d.utf8_string, d.data_size), values[k].text) << "string of " << lengths[k] << " bytes";
    }
    // The reads below follow the order in which the values were added. A value added above needs
    // its read at the same place here, or the later reads are one off.
    std::size_t k = numbers;
    EXPECT_EQ(file.Get(k++, {}).uint16, 0);
    EXPECT_EQ(file.Get(k++, {}).uint16, 65535);
    EXPECT_EQ(file.Get(k++, {}).uint32, 256u);
    EXPECT_EQ(file.Get(k++, {}).uint32, 0xFFFFFFFFu);
    EXPECT_EQ(file.Get(k++, {}).uint64, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(file.Get(k++, {}).int32, -2);
    EXPECT_EQ(file.Get(k++, {}).int32, 7);
    EXPECT_EQ(file.Get(k++, {}).double_value, -2.5);
    EXPECT_TRUE(file.Get(k++, {}).boolean);
    EXPECT_FALSE(file.Get(k++, {}).boolean);
    // Array elements are named by their index as text: element 1 is the map, and "k" its key.
    const auto deep = file.Get(nested, {"1", "k"});
    EXPECT_EQ(std::string(deep.utf8_string, deep.data_size), "deep");
    EXPECT_EQ(file.Get(nested + 1, {"299"}).uint16, 299);
}

TEST(MmdbData, IdenticalValuesAreStoredOnceAndRepeatedPartsBecomePointers) {
    DataWriter data;
    const std::string filler(600000, 'f'); // later values lie past the 2- and 3-byte pointers' reach
    // Two places differ in the city alone, so the rest of the second map repeats what the first
    // one wrote.
    auto place = [](const std::string& city) {
        return Value::Map({{"country", Value::Map({{"names", Value::Map({{"en", Value::String("Atlantis")}})}})},
                           {"city", Value::String(city)}});
    };
    std::uint32_t first = 0, again = 0, filled = 0, second = 0;
    ASSERT_TRUE(data.Add(place("Poseidonia"), &first));
    // The writer was empty before, so this is what one whole map costs.
    const std::size_t size = data.Bytes().size();
    ASSERT_TRUE(data.Add(place("Poseidonia"), &again));
    EXPECT_EQ(again, first) << "an identical map is stored again";
    // An unchanged size shows that the second Add wrote nothing, not merely that it returned the
    // old offset.
    EXPECT_EQ(data.Bytes().size(), size);
    ASSERT_TRUE(data.Add(Value::String(filler), &filled));
    ASSERT_TRUE(data.Add(place("Kleito"), &second));
    // The second map repeats the keys and the country map: pointers to the first's.
    const std::size_t grown = data.Bytes().size() - second;
    EXPECT_LT(grown, size) << "the repeated parts are written again";

    // libmaxminddb follows those pointers.
    std::vector<FixtureNetwork> networks{{"1.0.0.0/24", place("Poseidonia")}, {"2.0.0.0/24", place("Kleito")}};
    TempDir dir;
    const auto path = dir.Write("places.mmdb", MmdbFile(4, networks)).string();
    MmdbReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    // Asks for the second network, whose country map repeats the first one's.
    EXPECT_EQ(MmdbReader::StringAt(reader.Lookup(Ip(2, 0, 0, 1)), "country.names.en"), "Atlantis");
    EXPECT_EQ(MmdbReader::StringAt(reader.Lookup(Ip(2, 0, 0, 1)), "city"), "Kleito");
}

// The address text of a network's boundary, for messages.
std::string At(std::uint32_t address) {
    char dotted[16];
    quarnel::FormatAddress(address, dotted);
    return dotted;
}

// The networks of the tree tests: both ends of the address space, a /1, a single
// address between others, and gaps.
const std::vector<std::pair<const char*, const char*>> kTreeNetworks{
    {"0.0.0.0/32", "zero"}, {"0.0.0.2/31", "two"},    {"1.0.0.0/24", "one"},
    {"1.0.1.0/32", "lone"}, {"128.0.0.0/1", "upper"},
};

// The prefix counts only where a name is expected; the 0 beside a null name is not compared.
struct Expect {
    std::uint32_t address;
    const char* name; // null: not found
    unsigned prefix;
};
const Expect kTreeAnswers[] = {
    {0, "zero", 32},
    {1, nullptr, 0},
    {2, "two", 31},
    {3, "two", 31},
    {4, nullptr, 0},
    {Ip(0, 255, 255, 255), nullptr, 0},
    {Ip(1, 0, 0, 0), "one", 24},
    {Ip(1, 0, 0, 255), "one", 24},
    {Ip(1, 0, 1, 0), "lone", 32},
    {Ip(1, 0, 1, 1), nullptr, 0},
    {Ip(127, 255, 255, 255), nullptr, 0},
    {Ip(128, 0, 0, 0), "upper", 1},
    {0xFFFFFFFF, "upper", 1},
};

// Checks one file against kTreeAnswers. The table serves both IP versions, so a lookup in an IPv6
// file must also give the prefix length as IPv4 counts it. A failed ASSERT leaves this function
// alone, and the calling test goes on.
void ExpectTreeAnswers(const std::string& path, const std::string& what) {
    MmdbReader reader(path);
    ASSERT_TRUE(reader.IsOpen()) << what << ": " << MMDB_strerror(reader.Status());
    for (const auto& e : kTreeAnswers) {
        const auto a = reader.Lookup(e.address);
        EXPECT_EQ(a.found, e.name != nullptr) << what << ", " << At(e.address);
        if (e.name) {
            EXPECT_EQ(MmdbReader::StringAt(a, "name"), e.name) << what << ", " << At(e.address);
            EXPECT_EQ(a.prefix, e.prefix) << what << ", " << At(e.address);
        }
    }
}

TEST(MmdbTree, EveryRecordSizeAndBothVersionsAnswerAtTheNetworksEdges) {
    TempDir dir;
    for (unsigned size : {24u, 28u, 32u}) {
        for (unsigned version : {4u, 6u}) {
            std::vector<FixtureNetwork> networks;
            for (const auto& [cidr, name] : kTreeNetworks) {
                std::string text = cidr;
                if (version == 6) {
                    const auto slash = text.find('/');
                    text = "::" + text.substr(0, slash) + "/" + std::to_string(96 + std::stoul(text.substr(slash + 1)));
                }
                networks.push_back({text, Value::Map({{"name", Value::String(name)}})});
            }
            const std::string what = "IPv" + std::to_string(version) + ", " + std::to_string(size) + "-bit records";
            // The six files share one name. The readers of a round are destroyed before the next
            // round writes over it.
            const auto path = dir.Write("tree.mmdb", MmdbFile(version, networks, size)).string();
            ExpectTreeAnswers(path, what);
            MmdbReader reader(path);
            EXPECT_EQ(reader.Metadata().record_size, size) << what;
            EXPECT_EQ(reader.Metadata().ip_version, version) << what;
        }
    }
}

TEST(MmdbTree, RecordsTakeTheSmallestSizeThatHoldsThem) {
    // A data section past 2^24 bytes makes data records of 25 bits: the 28-bit records'
    // top bits, shared in the middle byte of a node, must be each record's own.
    std::vector<FixtureNetwork> networks{{"0.0.0.0/8", Value::String(std::string(kMaxFieldSize, 'z'))}};
    for (const auto& [cidr, name] : kTreeNetworks) {
        if (std::string(cidr) != "0.0.0.0/32" && std::string(cidr) != "0.0.0.2/31") {
            networks.push_back({cidr, Value::Map({{"name", Value::String(name)}})});
        }
    }
    TempDir dir;
    const auto path = dir.Write("large.mmdb", MmdbFile(4, networks)).string();
    MmdbReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.Metadata().record_size, 28u);
    for (const auto& e : kTreeAnswers) {
        // Lower addresses now belong to the long string's network, so the table's answers for them
        // no longer hold.
        if (e.address >= Ip(1, 0, 0, 0)) {
            const auto a = reader.Lookup(e.address);
            EXPECT_EQ(MmdbReader::StringAt(a, "name"), e.name ? std::optional<std::string>(e.name) : std::nullopt)
                << At(e.address);
        }
    }
    const auto small = dir.Write("small.mmdb", MmdbFile(4, {{"1.0.0.0/24", Value::String("s")}})).string();
    // Without a size given, a small file gets the 24-bit records.
    EXPECT_EQ(MmdbReader(small).Metadata().record_size, 24u);
}

TEST(MmdbTree, MetadataReadsBack) {
    FileContent content;
    content.ipVersion = 4;
    // The content hands over its networks by calling the visitor, here once.
    content.networks = [](const NetworkVisitor& visit) { visit(Ipv4Network(Ip(1, 0, 0, 0), 24, 0)); };
    DataWriter data;
    std::uint32_t at = 0;
    ASSERT_TRUE(data.Add(Value::String("x"), &at));
    content.data = data.TakeBytes();
    content.metadata = {"Quarnel-Test", {"zh-CN", "en"}, {{"en", "test"}, {"zh-CN", "测试"}}, 1700000000};
    Bytes bytes;
    WriteError error = WriteError::None;
    TreeStats stats;
    ASSERT_TRUE(WriteMmdb(content, &bytes, &error, &stats));
    TempDir dir;
    MmdbReader reader(dir.Write("meta.mmdb", bytes).string());
    ASSERT_TRUE(reader.IsOpen());
    const auto& m = reader.Metadata();
    EXPECT_EQ(m.binary_format_major_version, 2);
    EXPECT_EQ(m.binary_format_minor_version, 0);
    EXPECT_EQ(m.build_epoch, 1700000000u);
    EXPECT_STREQ(m.database_type, "Quarnel-Test");
    ASSERT_EQ(m.languages.count, 2u);
    // The languages keep the order given: sorted, "en" would come first.
    EXPECT_STREQ(m.languages.names[0], "zh-CN");
    ASSERT_EQ(m.description.count, 2u);
    EXPECT_STREQ(m.description.descriptions[1]->language, "zh-CN");
    EXPECT_STREQ(m.description.descriptions[1]->description, "测试");
    EXPECT_EQ(m.ip_version, 4);
    EXPECT_EQ(m.node_count, stats.nodeCount);
    EXPECT_EQ(stats.nodeCount, 24u); // one node for each bit of the prefix
    EXPECT_EQ(m.record_size, 24);
}

TEST(MmdbTree, NoNetworksIsAFileThatFindsNothing) {
    TempDir dir;
    MmdbReader reader(dir.Write("empty.mmdb", MmdbFile(4, {})).string());
    ASSERT_TRUE(reader.IsOpen()) << MMDB_strerror(reader.Status());
    EXPECT_FALSE(reader.Lookup(Ip(1, 2, 3, 4)).found);
    EXPECT_EQ(reader.Metadata().node_count, 1u);
}

TEST(MmdbTree, NetworksOutOfOrderOrOverlappingAreRefused) {
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, unsigned>> networks;
    } cases[] = {
        {"out of order", {{Ip(2, 0, 0, 0), 8}, {Ip(1, 0, 0, 0), 8}}},
        {"the same twice", {{Ip(1, 0, 0, 0), 8}, {Ip(1, 0, 0, 0), 8}}},
        {"inside the one before", {{Ip(1, 0, 0, 0), 8}, {Ip(1, 2, 0, 0), 16}}},
        {"around the one before", {{Ip(1, 2, 0, 0), 16}, {Ip(1, 0, 0, 0), 8}}},
        {"a prefix longer than the address", {{Ip(1, 0, 0, 0), 33}}},
    };
    for (const auto& c : cases) {
        FileContent content;
        // The visitor returns false once it refuses a network, and the walk then ends.
        content.networks = [&c](const NetworkVisitor& visit) {
            for (const auto& [address, prefix] : c.networks) {
                if (!visit(Ipv4Network(address, prefix, 0))) {
                    return;
                }
            }
        };
        // A valid data section, a string of one byte, so that the networks are the reason for the
        // refusal.
        content.data = {0x41, 'x'};
        // Starts with a byte in it, so the check for empty below shows that a refused write clears
        // the output.
        Bytes bytes{1};
        WriteError error = WriteError::None;
        EXPECT_FALSE(WriteMmdb(content, &bytes, &error)) << c.name;
        EXPECT_EQ(error, WriteError::BadNetwork) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }
}

} // namespace
