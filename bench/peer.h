// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The peer: libmaxminddb over the MMDB edition of the demo's data, looked up the way its
// users do (the result's country_code), written once for every measure.
#pragma once

#include <maxminddb.h>

#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <string_view>

namespace bench {

sockaddr_in ToSockaddr(std::uint32_t address);

// A database of the peer, opened with MMDB_open (memory-mapped).
class PeerReader {
public:
    PeerReader() = default;
    ~PeerReader() { Close(); }
    PeerReader(const PeerReader&) = delete;
    PeerReader& operator=(const PeerReader&) = delete;

    bool Open(const char* path);
    void Close();

    // The country code of an address (empty when there is none), valid while it is open.
    std::string_view Lookup(const sockaddr_in& address);
    // The same from an address text, as a single lookup starts.
    std::string_view LookupText(const char* text);

private:
    MMDB_s m_mmdb{};
    bool m_open = false;
};

// The usual shape of a batch loop over libmaxminddb: read a line with getline, look it up,
// write the line and the country code with stdio. 1 when every line was written; the
// resident kB of the mapped database go to *mappedKb.
int PeerBatch(const char* mmdbPath, const char* inPath, const char* outPath, long* mappedKb);

} // namespace bench
