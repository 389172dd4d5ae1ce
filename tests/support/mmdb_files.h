// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// MMDB files for the tests: fixtures of our own making, laid out by mmdb/'s writer from
// networks written as text ("1.2.3.0/24", "::1.2.3.0/120", "2002::/16") and their data;
// and libmaxminddb as the independent reader of what the export writes.
#pragma once

#include "db_assembler.h"
#include "ip_locator.h"
#include "mmdb_data.h"
#include "program.h"

#include <maxminddb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

struct FixtureNetwork {
    std::string cidr;
    quarnel::mmdb::Value data;
};

// An MMDB file of the networks (in any order) with their data; an empty one, and a test
// failure, when the writer refuses them.
Bytes MmdbFile(unsigned ipVersion, const std::vector<FixtureNetwork>& networks, unsigned minRecordSize = 24);

// A database of the texts an export must carry over as the reader shows them: a range
// from 0.0.0.0 and one to 255.255.255.255 (addresses the reader never answers), texts
// cut at the filler marker (in the country, in the area, at the start), a text longer
// than a lookup's buffer, bytes that are no code page 936, a record without location, a
// gap, neighbours with the same texts, and the same texts again further on.
Bytes EdgeTextsDb();

// Every index entry's start and end and the addresses just before and after them, in
// ascending order, each once.
std::vector<std::uint32_t> BoundaryAddresses(const Bytes& db);
std::vector<std::uint32_t> BoundaryAddresses(const CIpLocator& locator);

// Whether the checks over whole large files (the demo database, the peer's file) run in
// this build: in the native main leg, not again under the sanitizers nor under Wine,
// where they take half a minute or more each for no code that the fixtures do not reach.
#ifdef _WIN32
inline constexpr bool kWholeFileChecks = false;
#else
inline constexpr bool kWholeFileChecks = !kAddressSanitizer;
#endif

// A file opened with libmaxminddb, and its answers for IPv4 addresses.
class MmdbReader {
public:
    explicit MmdbReader(const std::string& path);
    ~MmdbReader();
    MmdbReader(const MmdbReader&) = delete;
    MmdbReader& operator=(const MmdbReader&) = delete;

    bool IsOpen() const { return m_status == MMDB_SUCCESS; }
    int Status() const { return m_status; }
    const MMDB_metadata_s& Metadata() const { return m_mmdb.metadata; }

    struct Answer {
        bool found = false;
        unsigned prefix = 0; // of the network that holds the address, IPv4 bits (0 to 32)
        MMDB_entry_s entry{};
    };
    Answer Lookup(std::uint32_t address) const;
    // The string at the dotted path of an answer's data; nothing when there is none.
    static std::optional<std::string> StringAt(const Answer& answer, const std::string& path);

private:
    MMDB_s m_mmdb{};
    int m_status;
};

} // namespace quarnel::test
