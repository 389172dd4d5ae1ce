// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Shared lookups of the reader tests: open a database held in memory and look up.
#pragma once

#include "db_assembler.h"
#include "ip_locator.h"

#include <cstring>
#include <optional>
#include <string>

namespace quarnel::test {

// The location text LookupAddress gives for address, or nothing when it fails.
inline std::optional<std::string> LookupIn(const Bytes& db, std::uint32_t address, unsigned n = kLocationBufferSize) {
    CIpLocator locator;
    locator.OpenBuffer(db.data(), db.size());
    std::string out(n + 8, '\x7F'); // guard bytes past n must stay untouched
    if (!locator.LookupAddress(address, out.data(), n)) {
        return std::nullopt;
    }
    if (out.compare(n, 8, std::string(8, '\x7F')) != 0) {
        return std::string("<wrote past the buffer>");
    }
    return std::string(out.c_str());
}

// What GetLocationText shows for an address text.
inline std::string ShowIn(const Bytes& db, const char* text) {
    CIpLocator locator;
    locator.OpenBuffer(db.data(), db.size());
    char b[kLocationBufferSize] = {};
    GetLocationText(locator, text, b);
    return b;
}

} // namespace quarnel::test
