// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A range of IPv4 addresses as the fewest CIDR networks that cover it exactly: from its
// first address on, each time the largest block that starts there, aligned on its size,
// and ends inside the range.
#pragma once

#include <cstdint>

namespace quarnel::mmdb {

// Calls add(address, prefix) for each network of [first, last] in ascending order;
// stops early when add returns false, and then returns false.
template <typename Add> bool ForEachNetwork(std::uint32_t first, std::uint32_t last, Add&& add) {
    std::uint64_t at = first;
    const std::uint64_t end = std::uint64_t{last} + 1;
    while (at < end) {
        unsigned prefix = 0; // the block of 2^(32 - prefix) addresses aligned at `at`
        while (prefix < 32 && ((at & ((std::uint64_t{1} << (32 - prefix)) - 1)) != 0 ||
                               at + (std::uint64_t{1} << (32 - prefix)) > end)) {
            ++prefix;
        }
        if (!add(static_cast<std::uint32_t>(at), prefix)) {
            return false;
        }
        at += std::uint64_t{1} << (32 - prefix);
    }
    return true;
}

} // namespace quarnel::mmdb
