// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: an MMDB file as the input of build --input-format mmdb. libmaxminddb opens
// files by name, so each input is written to a temporary file of this process first (the
// first byte chooses the paths, whether unmappable characters are replaced and whether
// control characters are allowed). A file
// that is refused must say why; the ranges of one that is read must be in order, apart,
// joined where their texts agree, and the database laid out from them must answer each
// range's first, last and middle address with exactly its texts.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "db_builder.h"
#include "ip_locator.h"
#include "mmdb_import.h"
#include "range_answers.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace quarnel::fuzz {
using namespace quarnel::builder;

namespace {

// The one file this process hands to libmaxminddb, removed when the process ends.
class InputFile {
public:
    InputFile() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("quarnel-fuzz-mmdb-" + std::to_string(random()) + ".mmdb");
    }
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& Write(const std::uint8_t* data, std::size_t size) {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        QUARNEL_FUZZ_CHECK(out.good(), "the input cannot be written to a temporary file");
        return m_path;
    }

private:
    std::filesystem::path m_path;
};

} // namespace

int FuzzMmdbInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static InputFile file;
    const std::string path = file.Write(data + 1, size - 1).string();
    mmdb::ImportOptions options;
    options.replaceUnmappable = (data[0] & 1) != 0;
    if (data[0] & 2) {
        options.country = {"country_code"};
    } else {
        options.country = {"country", "names", "zh-CN"};
        options.area = {"area"};
    }
    std::vector<BuildRange> ranges;
    mmdb::ImportStats stats;
    mmdb::ImportProblem problem;
    if (!mmdb::ReadMmdbRanges(path, options, &ranges, &stats, &problem)) {
        QUARNEL_FUZZ_CHECK(problem.error != mmdb::ImportError::None, "a refused file gave no reason");
        QUARNEL_FUZZ_CHECK(ranges.empty(), "a refused file left ranges behind");
        return 0;
    }
    QUARNEL_FUZZ_CHECK(!ranges.empty(), "a file read gave no range");
    QUARNEL_FUZZ_CHECK(stats.withoutCountry < stats.networks && ranges.size() <= stats.networks,
                       "the counts of networks do not add up");
    QUARNEL_FUZZ_CHECK(options.replaceUnmappable || stats.replaced == 0,
                       "characters were replaced without being asked to");
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const BuildRange& r = ranges[i];
        QUARNEL_FUZZ_CHECK(r.start <= r.end, "a range ends before it starts");
        QUARNEL_FUZZ_CHECK(r.line == i + 1, "a range does not tell its place");
        if (i > 0) {
            const BuildRange& before = ranges[i - 1];
            QUARNEL_FUZZ_CHECK(before.end < r.start, "ranges out of order or overlapping");
            QUARNEL_FUZZ_CHECK(before.end + 1 != r.start || before.country != r.country || before.area != r.area,
                               "neighbours with the same texts are not joined");
        }
    }

    std::vector<std::uint8_t> bytes;
    BuildProblem buildProblem;
    BuildOptions buildOptions;
    buildOptions.allowControlCharacters = (data[0] & 4) != 0;
    if (!LayoutDatabase(ranges, buildOptions, &bytes, &buildProblem)) {
        // The builder refuses only the texts of its own rules: NUL, line breaks and, unless
        // allowed, other control characters.
        QUARNEL_FUZZ_CHECK(
            buildProblem.error == BuildError::TextHasNul || buildProblem.error == BuildError::TextHasLineBreak ||
                (buildProblem.error == BuildError::TextHasControl && !buildOptions.allowControlCharacters) ||
                buildProblem.error == BuildError::TooLarge,
            "the builder refused the ranges read for another reason");
        return 0;
    }
    CIpLocator locator;
    QUARNEL_FUZZ_CHECK(locator.OpenBuffer(bytes.data(), bytes.size()) == 1, "a built database does not open");
    CheckRangesAnswer(locator, ranges);
    return 0;
}

} // namespace quarnel::fuzz
