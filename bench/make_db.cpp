// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-bench-db FILE [RANGES [shared]]: writes a large database of our own making
// (500000 ranges unless told otherwise) for the benchmarks, on a machine without the demo
// database. Its texts are inline, as the lookups' runs have always measured them; with
// "shared" the builder lays the same ranges out with shared strings, which holds more
// ranges below the format's 16 MiB (the export's runs on a database larger than the demo).
#include "db_builder.h"
#include "large_db.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
    const bool shared = argc == 4 && std::strcmp(argv[3], "shared") == 0;
    if (argc < 2 || argc > 4 || (argc == 4 && !shared)) {
        std::fprintf(stderr, "usage: quarnel-bench-db FILE [RANGES [shared]]\n");
        return 2;
    }
    const unsigned long count = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 500000;
    std::vector<quarnel::test::Range> ranges;
    auto db = quarnel::test::LargeDb(static_cast<std::uint32_t>(count), 20261218, shared ? &ranges : nullptr);
    if (shared) {
        std::vector<quarnel::builder::BuildRange> build;
        for (const auto& r : ranges) {
            build.push_back({r.start, r.end, r.country, r.area, 0});
        }
        quarnel::builder::BuildProblem problem;
        if (!quarnel::builder::LayoutDatabase(std::move(build), {}, &db, &problem)) {
            std::fprintf(stderr, "quarnel-bench-db: %s\n", quarnel::builder::DescribeProblem(problem).c_str());
            return 1;
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(db.data()), static_cast<std::streamsize>(db.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "quarnel-bench-db: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
