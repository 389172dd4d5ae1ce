// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The check that the targets which lay ranges out share (the CSV's and the MMDB file's):
// the database answers each range's first, last and middle address with exactly its
// texts, cut to the buffer as the reader cuts, and the address just before a range that
// no range covers with nothing.
#pragma once

#include "fuzz_check.h"
#include "reference_cut.h"

#include "db_builder.h"
#include "ip_locator.h"

#include <string>
#include <vector>

namespace quarnel::fuzz {

// ranges in ascending order of start; the first 256 are looked at.
inline void CheckRangesAnswer(const CIpLocator& locator, const std::vector<builder::BuildRange>& ranges) {
    char out[kLocationBufferSize];
    for (std::size_t i = 0; i < ranges.size() && i < 256; ++i) {
        const builder::BuildRange& r = ranges[i];
        const std::string want = CutToBuffer(r.country + r.area);
        for (const std::uint32_t a : {r.start, r.end, r.start + (r.end - r.start) / 2}) {
            if (a == 0) {
                continue; // never looked up
            }
            QUARNEL_FUZZ_CHECK(locator.LookupAddress(a, out, sizeof out) == 1, "a range laid out does not answer");
            QUARNEL_FUZZ_CHECK(out == want, "a range laid out answers with other texts");
        }
        const bool gapBefore = r.start > 1 && (i == 0 || ranges[i - 1].end < r.start - 1);
        if (gapBefore) {
            QUARNEL_FUZZ_CHECK(locator.LookupAddress(r.start - 1, out, sizeof out) == 0,
                               "an address in no range answers");
        }
    }
}

} // namespace quarnel::fuzz
