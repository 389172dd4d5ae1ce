// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The peer's lookups and its batch loop.
#include "peer.h"

#include "process.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

// The country code of a lookup's result, as a string view into the database.
std::string_view CountryCode(MMDB_lookup_result_s& result) {
    MMDB_entry_data_s data;
    // The order of the tests matters: result.entry may be read only once found_entry is set, and
    // data only after a successful MMDB_get_value. The nullptr ends the variadic path of keys.
    if (!result.found_entry || MMDB_get_value(&result.entry, &data, "country_code", nullptr) != MMDB_SUCCESS ||
        !data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING) {
        return {};
    }
    // The string in the database has no terminating zero, so its length has to come from
    // data_size.
    return std::string_view(data.utf8_string, data.data_size);
}

} // namespace

sockaddr_in ToSockaddr(std::uint32_t address) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(address);
    return s;
}

bool PeerReader::Open(const char* path) {
    // Reopening first releases the old mapping. After a failed open m_open is false, so Close
    // never passes an unopened MMDB_s to MMDB_close.
    Close();
    m_open = MMDB_open(path, MMDB_MODE_MMAP, &m_mmdb) == MMDB_SUCCESS;
    return m_open;
}

void PeerReader::Close() {
    if (m_open) {
        MMDB_close(&m_mmdb);
        m_open = false;
    }
}

std::string_view PeerReader::Lookup(const sockaddr_in& address) {
    int error = 0;
    MMDB_lookup_result_s result = MMDB_lookup_sockaddr(&m_mmdb, reinterpret_cast<const sockaddr*>(&address), &error);
    return error == MMDB_SUCCESS ? CountryCode(result) : std::string_view();
}

std::string_view PeerReader::LookupText(const char* text) {
    int gaiError = 0;
    int error = 0;
    MMDB_lookup_result_s result = MMDB_lookup_string(&m_mmdb, text, &gaiError, &error);
    // Two errors can come back: gaiError from parsing the text, error from the search in the
    // database.
    return gaiError == 0 && error == MMDB_SUCCESS ? CountryCode(result) : std::string_view();
}

int PeerBatch(const char* mmdbPath, const char* inPath, const char* outPath, long* mappedKb) {
    PeerReader peer;
    if (!peer.Open(mmdbPath)) {
        return 0;
    }
    FILE* in = std::fopen(inPath, "rb");
    FILE* out = std::fopen(outPath, "wb");
    if (!in || !out) {
        return 0;
    }
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    while ((length = getline(&line, &capacity, in)) != -1) {
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
            line[--length] = '\0';
        }
        if (length == 0) {
            continue;
        }
        std::string_view code;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // A line that is no IPv4 address is still written, with an empty code.
        if (inet_pton(AF_INET, line, &address.sin_addr) == 1) {
            code = peer.Lookup(address);
        }
        std::fwrite(line, 1, static_cast<std::size_t>(length), out);
        std::fwrite(code.data(), 1, code.size(), out);
        std::fputc('\n', out);
    }
    std::free(line);
    std::fclose(in);
    // fclose writes out what is still buffered, so its result counts. The peer is still open here,
    // which the measurement of its mapping needs.
    const bool written = std::fclose(out) == 0;
    *mappedKb = MappedFileKb(mmdbPath);
    return written ? 1 : 0;
}

} // namespace bench
