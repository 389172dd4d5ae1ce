// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The long-lived reader's memory.
#include "reader_memory.h"

#include "grouped_lookup.h"
#include "ip_locator.h"
#include "process.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace bench {

int ReaderMemoryChild(const char* db) {
    const long before = StatusKb("VmRSS");
    CIpLocator locator;
    if (!locator.Open(db)) {
        return 1;
    }
    char out[kLocationBufferSize];
    long found = 0;
    // Every entry's first and last address (and so every answer), twice over: the
    // second pass finds everything derived already.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t i = 0; i < locator.GetRecordCount(); ++i) {
            std::uint32_t end = 0;
            const std::uint32_t start = locator.GetEntryStart(i);
            found += locator.LookupAddress(start, out, sizeof out);
            if (locator.GetRecordEnd(locator.GetEntryRecord(i), &end)) {
                found += locator.LookupAddress(end, out, sizeof out);
            }
        }
    }
    const long added = StatusKb("VmRSS") - before - MappedFileKb(db);
    // Then every entry's text in UTF-8 too, as a long-lived reader writing UTF-8 keeps them.
    LocationLookup group[kLookupGroupSize];
    for (std::uint32_t i = 0; i < locator.GetRecordCount(); i += kLookupGroupSize) {
        const std::size_t count = std::min<std::size_t>(kLookupGroupSize, locator.GetRecordCount() - i);
        for (std::size_t k = 0; k < count; ++k) {
            group[k].address = locator.GetEntryStart(i + static_cast<std::uint32_t>(k));
        }
        LookupLocations(locator, group, count, true);
        found += group[0].found;
    }
    const long addedUtf8 = StatusKb("VmRSS") - before - MappedFileKb(db);
    std::printf("%ld %ld %u %d\n", added, addedUtf8, locator.GetRecordCount(), locator.HasFastIndex() ? 1 : 0);
    return found >= 0 ? 0 : 1;
}

long ReaderMemoryKb(const std::string& db, long* utf8Kb) {
    std::istringstream s(RunChild({"/proc/self/exe", kChildReaderFlag, db}));
    long kb = 0;
    unsigned entries = 0;
    int fast = 0;
    s >> kb >> *utf8Kb >> entries >> fast;
    if (!s || !fast) {
        Fail("the reader's memory could not be measured");
    }
    return kb;
}

} // namespace bench
