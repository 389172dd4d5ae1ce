// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The long-lived reader's memory.
#include "reader_memory.h"

#include "ip_locator.h"
#include "process.h"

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
    std::printf("%ld %u %d\n", added, locator.GetRecordCount(), locator.HasFastIndex() ? 1 : 0);
    return found >= 0 ? 0 : 1;
}

long ReaderMemoryKb(const std::string& db) {
    std::istringstream s(RunChild({"/proc/self/exe", kChildReaderFlag, db}));
    long kb = 0;
    unsigned entries = 0;
    int fast = 0;
    s >> kb >> entries >> fast;
    if (!s || !fast) {
        Fail("the reader's memory could not be measured");
    }
    return kb;
}

} // namespace bench
