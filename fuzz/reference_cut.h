// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The buffer rule read the plain way, shared by the targets that compare location texts:
// a text of at most 99 bytes stands whole; a longer one keeps as many whole characters as
// fit in 99 bytes, a two-byte character being a lead byte 0x81 to 0xFE and the next byte.
#pragma once

#include "ip_locator.h"

#include <cstdint>
#include <string>

namespace quarnel::fuzz {

inline std::string CutToBuffer(const std::string& text) {
    if (text.size() < kLocationBufferSize) {
        return text;
    }
    std::size_t keep = 0;
    while (keep < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[keep]);
        const std::size_t width = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
        if (keep + width > kLocationBufferSize - 1) {
            break;
        }
        keep += width;
    }
    return text.substr(0, keep);
}

} // namespace quarnel::fuzz
