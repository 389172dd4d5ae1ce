// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-bench-db FILE [RANGES]: writes a large database of our own making (500000
// ranges unless told otherwise) for the benchmarks, on a machine without the demo database.
#include "large_db.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: quarnel-bench-db FILE [RANGES]\n");
        return 2;
    }
    const unsigned long count = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 500000;
    const auto db = quarnel::test::LargeDb(static_cast<std::uint32_t>(count), 20261218);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(db.data()), static_cast<std::streamsize>(db.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "quarnel-bench-db: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
