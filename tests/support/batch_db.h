// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The small database that the batch and filter tests look addresses up in.
#pragma once

#include "db_assembler.h"
#include "ip_locator.h"

#include <string>

namespace quarnel::test {

// 1.2.3.x is 中国北京市, 5.6.7.x is 中国电信, 9.9.9.x holds the filler marker after a space.
inline Bytes BatchDb() {
    return InlineDb({
        {Ip(1, 2, 3, 0), Ip(1, 2, 3, 255), kChina, kBeijing},
        {Ip(5, 6, 7, 0), Ip(5, 6, 7, 255), kChina, kTelecom},
        {Ip(9, 9, 9, 0), Ip(9, 9, 9, 255), "Edge", std::string(" ") + kFillerMarker + " tail"},
    });
}

inline const std::string kAt1234 = kChina + kBeijing; // the location text of 1.2.3.4
inline const std::string kAt5678 = kChina + kTelecom; // the location text of 5.6.7.8

// The platform's line end, as the batch output writes it.
#ifdef _WIN32
inline const std::string kNl = "\r\n";
#else
inline const std::string kNl = "\n";
#endif

// Expected output written with "\n": each becomes the platform's line end.
inline std::string Lines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += kNl;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace quarnel::test
