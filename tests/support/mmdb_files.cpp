// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The MMDB fixtures and the libmaxminddb reader of the tests.
#include "mmdb_files.h"

#include "address_text.h"
#include "mmdb_import.h"
#include "mmdb_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace quarnel::test {

using namespace quarnel::mmdb;

namespace {

// The address of a fixture's network text: a dotted quad (IPv4 files), or groups of hex
// digits with at most one "::" and perhaps a dotted quad at the end (IPv6 files).
std::optional<std::array<std::uint8_t, 16>> ParseFixtureAddress(const std::string& text, unsigned ipVersion) {
    // Starts as zeros: an IPv4 address fills only the first four bytes, and the gap of a "::"
    // needs no writing.
    std::array<std::uint8_t, 16> bytes{};
    auto quad = [](const std::string& s, std::uint8_t* out) {
        std::uint32_t number = 0;
        if (!quarnel::ParseAddressText(s.c_str(), &number)) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
        }
        return true;
    };
    if (ipVersion == 4) {
        return quad(text, bytes.data()) ? std::optional(bytes) : std::nullopt;
    }
    // The groups before and after "::", each a hex group or, last, a dotted quad.
    auto groups = [&](const std::string& part, std::vector<std::uint8_t>* out) {
        std::size_t at = 0;
        while (at < part.size()) {
            const std::size_t colon = part.find(':', at);
            const std::string group = part.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            if (group.find('.') != std::string::npos) {
                std::uint8_t four[4];
                if (!quad(group, four)) {
                    return false;
                }
                out->insert(out->end(), four, four + 4);
            } else {
                const unsigned long v = std::stoul(group, nullptr, 16);
                // Each hex group is two bytes, high byte first: "2002" gives 20 02, and "1" gives
                // 00 01.
                out->push_back(static_cast<std::uint8_t>(v >> 8));
                out->push_back(static_cast<std::uint8_t>(v));
            }
            if (colon == std::string::npos) {
                break;
            }
            at = colon + 1;
        }
        return true;
    };
    std::vector<std::uint8_t> head, tail;
    const std::size_t gap = text.find("::");
    // Without "::" gap is npos, so the whole text goes into head and tail stays empty. The size
    // check keeps the copies below inside the 16 bytes.
    if (!groups(text.substr(0, gap), &head) || (gap != std::string::npos && !groups(text.substr(gap + 2), &tail)) ||
        head.size() + tail.size() > 16) {
        return std::nullopt;
    }
    std::copy(head.begin(), head.end(), bytes.begin());
    std::copy(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return bytes;
}

} // namespace

// ADD_FAILURE marks the test as failed but does not end it, so the caller goes on with what is
// returned here.
Bytes MmdbFile(unsigned ipVersion, const std::vector<FixtureNetwork>& networks, unsigned minRecordSize) {
    std::vector<NetworkValue> parsed;
    for (const auto& f : networks) {
        const auto slash = f.cidr.find('/');
        const auto bytes = ParseFixtureAddress(f.cidr.substr(0, slash), ipVersion);
        if (!bytes) {
            ADD_FAILURE() << "fixture network " << f.cidr << " is no network";
            return {};
        }
        NetworkValue n{{*bytes, static_cast<unsigned>(std::stoul(f.cidr.substr(slash + 1))), 0}, f.data};
        parsed.push_back(std::move(n));
    }
    Metadata metadata;
    metadata.databaseType = "Quarnel-Test";
    metadata.languages = {"en"};
    metadata.description = {{"en", "a fixture of the tests"}};
    Bytes out;
    WriteError error = WriteError::None;
    if (!WriteMmdbOf(ipVersion, std::move(parsed), metadata, &out, &error, minRecordSize)) {
        ADD_FAILURE() << "the fixture cannot be written: " << WriteErrorText(error);
    }
    return out;
}

Bytes EdgeTextsDb() {
    const std::string marker = kFillerMarker;
    const std::string longText(120, 'L');
    DbAssembler db;
    // Collects each range's start with its record, because the entries are written only after all
    // the records. They keep the order of the calls below, which must go by ascending start.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    auto inlineRecord = [&](std::uint32_t start, std::uint32_t end, const std::string& country,
                            const std::string& area) {
        const auto r = db.Record(end);
        db.Str(country);
        // A range without area text gets a single zero byte in its place.
        if (area.empty()) {
            db.U8(0);
        } else {
            db.Str(area);
        }
        entries.emplace_back(start, r);
    };
    inlineRecord(0, 255, kChina, "");
    inlineRecord(Ip(1, 0, 0, 0), Ip(1, 0, 0, 9), kChina, kTelecom + marker + "tail");
    inlineRecord(Ip(1, 0, 0, 10), Ip(1, 0, 0, 19), "x" + marker + "y", kTelecom);
    inlineRecord(Ip(1, 0, 0, 20), Ip(1, 0, 0, 29), marker, kTelecom);
    inlineRecord(Ip(1, 0, 0, 30), Ip(1, 0, 0, 39), longText, kBeijing);
    inlineRecord(Ip(1, 0, 0, 40), Ip(1, 0, 0, 47), kShanghai, kTelecom);
    inlineRecord(Ip(1, 0, 0, 48), Ip(1, 0, 0, 63), kShanghai, kTelecom);
    // A range of a single address, after the gap from 64 to 99.
    inlineRecord(Ip(1, 0, 0, 100), Ip(1, 0, 0, 100), "\xFF\xFE", "\x81");
    // Built by hand because inlineRecord writes a country text; here a lone zero byte follows the
    // end address.
    const auto none = db.Record(Ip(2, 0, 0, 255));
    db.U8(0);
    entries.emplace_back(Ip(2, 0, 0, 0), none);
    inlineRecord(Ip(2, 0, 1, 0), Ip(2, 0, 1, 255), kShanghai, kTelecom);
    inlineRecord(Ip(255, 255, 255, 0), 0xFFFFFFFF, kBeijing, "");
    for (const auto& [start, record] : entries) {
        db.Entry(start, record);
    }
    return db.Finish();
}

std::vector<std::uint32_t> BoundaryAddresses(const CIpLocator& locator) {
    std::vector<std::uint32_t> addresses;
    for (std::uint32_t i = 0; i < locator.GetRecordCount(); ++i) {
        const std::uint32_t start = locator.GetEntryStart(i);
        // Holds the start already, so that end has a value even if GetRecordEnd sets none.
        std::uint32_t end = start;
        locator.GetRecordEnd(locator.GetEntryRecord(i), &end);
        // The range 0 to 255 gives 0xFFFFFFFF, 0, 255 and 256.
        for (std::uint32_t a : {start - 1, start, end, end + 1}) {
            addresses.push_back(a); // wraps at both ends of the space, onto addresses that count too
        }
    }
    // Sorting must come first, since unique drops only equal neighbours. Ranges that touch give
    // the same addresses twice: 40 to 47 and 48 to 63 both add 47 and 48.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

std::vector<std::uint32_t> BoundaryAddresses(const Bytes& db) {
    CIpLocator locator;
    locator.OpenBuffer(db.data(), db.size());
    return BoundaryAddresses(locator);
}

// Relies on m_mmdb being declared before m_status: members are initialized in that order, so
// m_mmdb is zeroed first and then filled by MMDB_open. The other way round, the zeroing would wipe
// the opened file's data.
MmdbReader::MmdbReader(const std::string& path) : m_status(MMDB_open(path.c_str(), MMDB_MODE_MMAP, &m_mmdb)) {}

MmdbReader::~MmdbReader() {
    if (IsOpen()) {
        MMDB_close(&m_mmdb);
    }
}

MmdbReader::Answer MmdbReader::Lookup(std::uint32_t address) const {
    if (!IsOpen()) {
        return {};
    }
    sockaddr_in s{};
    s.sin_family = AF_INET;
    // Shifts give the same bytes on any host: 0x01020304 becomes 1, 2, 3, 4, the network order
    // that sin_addr holds.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                                   static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    std::memcpy(&s.sin_addr, bytes, sizeof bytes); // network order
    int error = 0;
    const MMDB_lookup_result_s r = MMDB_lookup_sockaddr(&m_mmdb, reinterpret_cast<const sockaddr*>(&s), &error);
    Answer a;
    if (error != MMDB_SUCCESS) {
        return a;
    }
    a.found = r.found_entry;
    // In an IPv6 file the IPv4 addresses lie below 96 zero bits, which the netmask counts too: 120
    // becomes 24. The prefix is also set when nothing was found, and then tells the size of the
    // empty network.
    a.prefix = m_mmdb.metadata.ip_version == 6 ? r.netmask - 96u : r.netmask;
    // The entry refers to m_mmdb and its mapped file, so StringAt, though static, needs the reader
    // that gave the answer to be still alive.
    a.entry = r.entry;
    return a;
}

std::optional<std::string> MmdbReader::StringAt(const Answer& answer, const std::string& path) {
    if (!answer.found) {
        return std::nullopt;
    }
    FieldPath parts;
    if (!ParseFieldPath(path, &parts)) {
        return std::nullopt;
    }
    // Holds pointers into the strings of parts, which must stay unchanged until the call below.
    // MMDB_aget_value finds the end of the path by the null pointer.
    std::vector<const char*> c;
    for (const auto& p : parts) {
        c.push_back(p.c_str());
    }
    c.push_back(nullptr);
    // A copy, because the library takes a pointer to an entry that is not const.
    MMDB_entry_s entry = answer.entry;
    MMDB_entry_data_s value;
    // A path that leads to a number, a map or nothing gives no string, rather than a converted
    // one.
    if (MMDB_aget_value(&entry, &value, c.data()) != MMDB_SUCCESS || !value.has_data ||
        value.type != MMDB_DATA_TYPE_UTF8_STRING) {
        return std::nullopt;
    }
    // Strings in the file have no terminating zero, so the length must come from data_size.
    return std::string(value.utf8_string, value.data_size);
}

} // namespace quarnel::test
