// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The search tree written as the networks arrive, and the file around it.
#include "mmdb_writer.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace quarnel::mmdb {

// "\xAB\xCD\xEF" followed by the name the format gives its marker.
const std::array<std::uint8_t, 14> kMetadataMarker{0xAB, 0xCD, 0xEF, 0x4D, 0x61, 0x78, 0x4D,
                                                   0x69, 0x6E, 0x64, 0x2E, 0x63, 0x6F, 0x6D};

namespace {

// Sixteen zero bytes between the tree and the data section.
constexpr std::uint32_t kDataSeparator = 16;

bool Bit(const std::array<std::uint8_t, 16>& address, unsigned i) {
    return ((address[i / 8] >> (7 - i % 8)) & 1) != 0;
}

// The address with every bit from `from` on set to `value`, within the first `depth` bits.
std::array<std::uint8_t, 16> Fill(std::array<std::uint8_t, 16> address, unsigned from, unsigned depth, bool value) {
    for (unsigned i = from; i < depth; ++i) {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (i % 8));
        address[i / 8] = static_cast<std::uint8_t>(value ? address[i / 8] | mask : address[i / 8] & ~mask);
    }
    return address;
}

// The tree built by inserting the networks in ascending order: every new node lies on the
// path to the newest network, right of everything before it, so nodes are numbered in
// the order they are made and only that path is kept. Given no output, it only counts.
class Tree {
public:
    struct Layout {
        std::uint32_t nodeCount = 0;
        unsigned recordSize = 0;
    };

    Tree(unsigned depth, std::optional<Layout> layout, std::uint8_t* out)
        : m_depth(depth), m_layout(layout), m_out(out) {
        m_path.push_back(NewNode());
    }

    bool Add(const Network& given) {
        if (given.prefix > m_depth) {
            return false;
        }
        Network n = given;
        n.address = Fill(n.address, n.prefix, m_depth, false);
        if (n.prefix == 0) {
            // The whole space: both records of the root.
            Network half = n;
            half.prefix = 1;
            if (!Add(half)) {
                return false;
            }
            half.address[0] = 0x80;
            return Add(half);
        }
        unsigned from = 0; // the depth of the node the new network hangs from
        if (m_last) {
            const auto lastEnd = Fill(m_last->address, m_last->prefix, m_depth, true);
            if (!(n.address > lastEnd)) {
                return false; // out of order, or overlapping the network before
            }
            // The first bit where the new network leaves the path: before the last
            // network's prefix ends, since it begins after that network's block.
            while (Bit(n.address, from) == Bit(m_last->address, from)) {
                ++from;
            }
            m_path.resize(from + 1);
        }
        for (unsigned d = from; d < n.prefix; ++d) {
            const bool side = Bit(n.address, d);
            if (d + 1 == n.prefix) {
                Record(m_path[d], side, Value::Data, n.data);
                m_maxData = std::max(m_maxData, n.data);
            } else {
                const std::uint64_t child = NewNode();
                Record(m_path[d], side, Value::Node, child);
                m_path.push_back(child);
            }
        }
        ++m_networks;
        m_last = n;
        return m_nodes <= std::numeric_limits<std::uint32_t>::max();
    }

    std::uint64_t Nodes() const { return m_nodes; }
    std::uint64_t Networks() const { return m_networks; }
    std::uint32_t MaxData() const { return m_maxData; }

private:
    enum class Value { Empty, Node, Data };

    std::uint64_t NewNode() {
        const std::uint64_t node = m_nodes++;
        Record(node, false, Value::Empty, 0);
        Record(node, true, Value::Empty, 0);
        return node;
    }

    void Record(std::uint64_t node, bool right, Value kind, std::uint64_t value) {
        if (!m_out || !m_layout || node >= m_layout->nodeCount) {
            return;
        }
        const std::uint64_t n = m_layout->nodeCount;
        const std::uint64_t v = kind == Value::Empty ? n : kind == Value::Node ? value : n + kDataSeparator + value;
        const unsigned size = m_layout->recordSize;
        std::uint8_t* at = m_out + node * (size / 4);
        switch (size) {
        case 24:
            at += right ? 3 : 0;
            at[0] = static_cast<std::uint8_t>(v >> 16);
            at[1] = static_cast<std::uint8_t>(v >> 8);
            at[2] = static_cast<std::uint8_t>(v);
            break;
        case 28:
            // Each record's low 24 bits at its end of the node, their top four bits in
            // the middle byte: the left record's in its high half, the right's in its low.
            if (right) {
                at[3] = static_cast<std::uint8_t>((at[3] & 0xF0) | ((v >> 24) & 0x0F));
                at += 4;
            } else {
                at[3] = static_cast<std::uint8_t>((at[3] & 0x0F) | (((v >> 24) & 0x0F) << 4));
            }
            at[0] = static_cast<std::uint8_t>(v >> 16);
            at[1] = static_cast<std::uint8_t>(v >> 8);
            at[2] = static_cast<std::uint8_t>(v);
            break;
        default:
            at += right ? 4 : 0;
            at[0] = static_cast<std::uint8_t>(v >> 24);
            at[1] = static_cast<std::uint8_t>(v >> 16);
            at[2] = static_cast<std::uint8_t>(v >> 8);
            at[3] = static_cast<std::uint8_t>(v);
            break;
        }
    }

    unsigned m_depth;
    std::optional<Layout> m_layout;
    std::uint8_t* m_out;
    std::vector<std::uint64_t> m_path; // the node at each depth on the way to the newest network
    std::optional<Network> m_last;
    std::uint64_t m_nodes = 0;
    std::uint64_t m_networks = 0;
    std::uint32_t m_maxData = 0;
};

// Runs the tree over every network of the source; false when one is refused.
bool Feed(const NetworkSource& networks, Tree* tree) {
    bool ok = true;
    networks([&](const Network& n) {
        ok = tree->Add(n);
        return ok;
    });
    return ok;
}

} // namespace

Network Ipv4Network(std::uint32_t address, unsigned prefix, std::uint32_t data) {
    Network n;
    n.address[0] = static_cast<std::uint8_t>(address >> 24);
    n.address[1] = static_cast<std::uint8_t>(address >> 16);
    n.address[2] = static_cast<std::uint8_t>(address >> 8);
    n.address[3] = static_cast<std::uint8_t>(address);
    n.prefix = prefix;
    n.data = data;
    return n;
}

const char* WriteErrorText(WriteError error) {
    switch (error) {
    case WriteError::None: return "no error";
    case WriteError::BadNetwork: return "the networks are out of order, overlap, or have a prefix too long";
    case WriteError::TooLarge: return "the file would be too large for the format's 32-bit records";
    }
    return "unknown error";
}

bool WriteMmdb(const FileContent& content, std::vector<std::uint8_t>* out, WriteError* error, TreeStats* stats) {
    out->clear();
    auto fail = [&](WriteError e) {
        out->clear();
        *error = e;
        return false;
    };
    const unsigned depth = content.ipVersion == 6 ? 128 : 32;

    // First the nodes are counted, which sets the record size.
    Tree counter(depth, std::nullopt, nullptr);
    if (!Feed(content.networks, &counter)) {
        return fail(counter.Nodes() > std::numeric_limits<std::uint32_t>::max() ? WriteError::TooLarge
                                                                                : WriteError::BadNetwork);
    }
    const std::uint64_t nodeCount = counter.Nodes();
    // The largest record: an empty one (the node count), or the furthest data one.
    const std::uint64_t largest =
        std::max<std::uint64_t>(nodeCount, counter.Networks() ? nodeCount + kDataSeparator + counter.MaxData() : 0);
    unsigned recordSize = 0;
    for (unsigned size : {24u, 28u, 32u}) {
        if (size >= content.minRecordSize && largest < (std::uint64_t{1} << size)) {
            recordSize = size;
            break;
        }
    }
    if (recordSize == 0) {
        return fail(WriteError::TooLarge);
    }
    const Tree::Layout layout{static_cast<std::uint32_t>(nodeCount), recordSize};
    const std::uint64_t treeBytes = nodeCount * (recordSize / 4);

    DataWriter meta(false);
    std::vector<Member> description;
    for (const auto& [language, text] : content.metadata.description) {
        description.push_back({language, Value::String(text)});
    }
    std::vector<Value> languages;
    for (const auto& language : content.metadata.languages) {
        languages.push_back(Value::String(language));
    }
    std::vector<Member> members;
    members.push_back({"binary_format_major_version", Value::Unsigned(Type::Uint16, 2)});
    members.push_back({"binary_format_minor_version", Value::Unsigned(Type::Uint16, 0)});
    members.push_back(
        {"build_epoch", Value::Unsigned(Type::Uint64, std::max<std::uint64_t>(content.metadata.buildEpoch, 1))});
    members.push_back({"database_type", Value::String(content.metadata.databaseType)});
    members.push_back({"description", Value::Map(std::move(description))});
    members.push_back({"ip_version", Value::Unsigned(Type::Uint16, content.ipVersion == 6 ? 6 : 4)});
    members.push_back({"languages", Value::Array(std::move(languages))});
    members.push_back({"node_count", Value::Unsigned(Type::Uint32, nodeCount)});
    members.push_back({"record_size", Value::Unsigned(Type::Uint16, recordSize)});
    std::uint32_t metaAt = 0;
    if (!meta.Add(Value::Map(std::move(members)), &metaAt)) {
        return fail(WriteError::TooLarge);
    }

    // One allocation of the whole file: growing it would copy the tree.
    out->reserve(treeBytes + kDataSeparator + content.data.size() + kMetadataMarker.size() + meta.Bytes().size());
    out->assign(treeBytes + kDataSeparator, 0);
    Tree writer(depth, layout, out->data());
    if (!Feed(content.networks, &writer) || writer.Nodes() != nodeCount) {
        return fail(WriteError::BadNetwork); // the source changed between the passes
    }
    out->insert(out->end(), content.data.begin(), content.data.end());
    out->insert(out->end(), kMetadataMarker.begin(), kMetadataMarker.end());
    out->insert(out->end(), meta.Bytes().begin(), meta.Bytes().end());
    if (stats) {
        *stats = TreeStats{counter.Networks(), layout.nodeCount, recordSize, treeBytes};
    }
    *error = WriteError::None;
    return true;
}

bool WriteMmdbOf(unsigned ipVersion, std::vector<NetworkValue> networks, const Metadata& metadata,
                 std::vector<std::uint8_t>* out, WriteError* error, unsigned minRecordSize) {
    DataWriter data;
    for (auto& n : networks) {
        if (!data.Add(n.value, &n.network.data)) {
            out->clear();
            *error = WriteError::TooLarge;
            return false;
        }
    }
    std::sort(networks.begin(), networks.end(),
              [](const NetworkValue& a, const NetworkValue& b) { return a.network.address < b.network.address; });
    FileContent content;
    content.ipVersion = ipVersion;
    content.networks = [&networks](const NetworkVisitor& visit) {
        for (const auto& n : networks) {
            if (!visit(n.network)) {
                return;
            }
        }
    };
    content.data = data.TakeBytes();
    content.metadata = metadata;
    content.minRecordSize = minRecordSize;
    return WriteMmdb(content, out, error);
}

} // namespace quarnel::mmdb
