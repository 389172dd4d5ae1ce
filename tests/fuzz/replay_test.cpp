// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Replays what the fuzz targets keep: every seed, and every input saved under
// fuzz/regressions/<target>/ after a finding, through the same entry functions. A broken
// promise aborts the test binary with the message of the failed check.
#include "fuzz_targets.h"
#include "seeds.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace quarnel::fuzz {
// Names the target in test output instead of dumping its bytes.
void PrintTo(const Target& target, std::ostream* os) {
    *os << target.name;
}
} // namespace quarnel::fuzz

namespace {

namespace fs = std::filesystem;
using quarnel::fuzz::Target;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsPassEveryCheck) {
    const Target& target = GetParam();
    const auto seeds = quarnel::fuzz::SeedsFor(target.name);
    EXPECT_FALSE(seeds.empty()) << "target " << target.name << " has no seeds";
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        EXPECT_EQ(target.entry(seed.bytes.data(), seed.bytes.size()), 0);
    }
}

TEST_P(FuzzReplay, SavedFindingsPassEveryCheck) {
    const Target& target = GetParam();
    const fs::path dir = fs::path(QUARNEL_FUZZ_DIR) / "regressions" / std::string(target.name);
    if (!fs::is_directory(dir)) {
        GTEST_SKIP() << "no findings saved for " << target.name;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        // An exact-size copy, as libFuzzer hands it over. A saved hang stops the process
        // after a minute instead of holding up the suite.
        const std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
        const quarnel::test::Watchdog watchdog(60);
        EXPECT_EQ(target.entry(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(quarnel::fuzz::kTargets),
                         [](const ::testing::TestParamInfo<Target>& param) { return std::string(param.param.name); });

} // namespace
