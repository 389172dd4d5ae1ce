// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The export: the reader's answers, range by range, into the data section and the tree.
#include "mmdb_export.h"

#include "cidr.h"
#include "code_page.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace quarnel::mmdb {
namespace {

constexpr std::uint32_t kLastAddress = std::numeric_limits<std::uint32_t>::max();

struct AnsweredRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t data; // the offset of its map
};

// The first address of every stretch over which the reader's answer cannot change: the
// starts of the index entries, the address after each record's end, and 0, 1 and the
// last address (which the address rules never look up, so they stand apart).
std::vector<std::uint32_t> StretchStarts(const CIpLocator& locator) {
    std::vector<std::uint32_t> starts{0, 1, kLastAddress};
    const std::uint32_t count = locator.GetRecordCount();
    starts.reserve(std::size_t{count} * 2 + 3);
    for (std::uint32_t i = 0; i < count; ++i) {
        starts.push_back(locator.GetEntryStart(i));
        std::uint32_t end = 0;
        if (locator.GetRecordEnd(locator.GetEntryRecord(i), &end) && end != kLastAddress) {
            starts.push_back(end + 1);
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// The text of the last entry, where databases keep their edition, cut as a shown text is.
std::string Edition(const CIpLocator& locator) {
    const std::uint32_t count = locator.GetRecordCount();
    char text[kLocationBufferSize] = {};
    if (count == 0 || !locator.DecodeRecord(locator.GetEntryRecord(count - 1), text, sizeof text)) {
        return {};
    }
    FinishLocationText(1, text);
    return Cp936ToUtf8(text);
}

Metadata ExportMetadata(const std::string& edition, std::uint64_t buildEpoch) {
    Metadata m;
    m.databaseType = kExportDatabaseType;
    m.languages = {kExportLanguage};
    std::string en = "IP locations exported by Quarnel from a qqwry.dat";
    std::string zh = "Quarnel 从 qqwry.dat 导出的 IP 位置数据";
    if (!edition.empty()) {
        en += ", edition: " + edition;
        zh += "，版本：" + edition;
    }
    m.description = {{"en", en}, {kExportLanguage, zh}};
    m.buildEpoch = buildEpoch;
    return m;
}

// The reader's answer for each stretch, as ranges with the offset of their map.
bool AnsweredRanges(const CIpLocator& locator, DataWriter* data, std::vector<AnsweredRange>* ranges,
                    std::size_t* maps) {
    const std::vector<std::uint32_t> starts = StretchStarts(locator);
    // The maps of the answers met so far, by the answer's code page 936 text and where
    // its country ends in it.
    std::unordered_map<std::string, std::uint32_t> known;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::uint32_t first = starts[k];
        const std::uint32_t last = k + 1 < starts.size() ? starts[k + 1] - 1 : kLastAddress;
        LocationParts parts;
        GetLocationParts(locator, first, &parts);
        if (!parts.found) {
            continue;
        }
        std::string key(parts.Text());
        key.push_back(static_cast<char>(parts.countryLength));
        std::uint32_t offset = 0;
        if (auto it = known.find(key); it != known.end()) {
            offset = it->second;
        } else {
            const Value map = Value::Map({
                {"country",
                 Value::Map({{"names", Value::Map({{kExportLanguage, Value::String(Cp936ToUtf8(parts.Country()))}})}})},
                {"area", Value::String(Cp936ToUtf8(parts.Area()))},
                {"location", Value::String(Cp936ToUtf8(parts.Text()))},
            });
            if (!data->Add(map, &offset)) {
                return false;
            }
            known.emplace(std::move(key), offset);
        }
        // Answers that differ in code page 936 may be the same in UTF-8 (each invalid
        // sequence becomes U+FFFD): the data section stores such maps once, so the
        // ranges are joined by their map.
        if (!ranges->empty() && ranges->back().data == offset && ranges->back().last + 1 == first) {
            ranges->back().last = last;
        } else {
            ranges->push_back({first, last, offset});
        }
    }
    std::vector<std::uint32_t> offsets;
    offsets.reserve(known.size());
    for (const auto& entry : known) {
        offsets.push_back(entry.second);
    }
    std::sort(offsets.begin(), offsets.end());
    *maps = static_cast<std::size_t>(std::unique(offsets.begin(), offsets.end()) - offsets.begin());
    return true;
}

} // namespace

bool ExportMmdb(const CIpLocator& locator, const ExportOptions& options, std::vector<std::uint8_t>* out,
                WriteError* error, ExportStats* stats) {
    out->clear();
    DataWriter data;
    std::vector<AnsweredRange> ranges;
    std::size_t maps = 0;
    if (!AnsweredRanges(locator, &data, &ranges, &maps)) {
        *error = WriteError::TooLarge;
        return false;
    }
    const std::string edition = Edition(locator);
    FileContent content;
    content.ipVersion = 4;
    content.networks = [&ranges](const NetworkVisitor& visit) {
        for (const AnsweredRange& r : ranges) {
            const bool more = ForEachNetwork(r.first, r.last, [&](std::uint32_t address, unsigned prefix) {
                return visit(Ipv4Network(address, prefix, r.data));
            });
            if (!more) {
                return;
            }
        }
    };
    content.data = data.TakeBytes();
    content.metadata = ExportMetadata(edition, options.buildEpoch);
    TreeStats tree;
    if (!WriteMmdb(content, out, error, &tree)) {
        return false;
    }
    if (stats) {
        *stats = ExportStats{ranges.size(), maps, tree, edition};
    }
    return true;
}

} // namespace quarnel::mmdb
