// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: CSV input to the builder. The bytes are read as a range CSV (the first
// byte chooses the text encoding and whether unencodable characters are replaced); when
// the rows are accepted and laid out, the database must open, pass its own verification,
// and answer every range's first, last and middle address with exactly its texts (cut to
// the buffer as the reader cuts), and the address before a range that nothing covers
// with nothing.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "csv_reader.h"
#include "db_builder.h"
#include "db_inspector.h"
#include "ip_locator.h"
#include "range_answers.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel::fuzz {
using namespace quarnel::builder;

int FuzzCsvInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    CsvReadOptions options;
    options.encoding = (data[0] & 1) ? Encoding::Gbk : Encoding::Utf8;
    options.replace = (data[0] & 2) != 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::vector<BuildRange> ranges;
    std::size_t replaced = 0;
    CsvProblem csvProblem;
    if (!ReadRangesCsv(in, options, &ranges, &replaced, &csvProblem)) {
        QUARNEL_FUZZ_CHECK(csvProblem.error != CsvError::None, "a refused CSV gave no reason");
        QUARNEL_FUZZ_CHECK(!DescribeProblem(csvProblem).empty(), "a refused CSV gave no message");
        return 0;
    }
    QUARNEL_FUZZ_CHECK(options.replace || replaced == 0, "characters were replaced without being asked to");

    std::vector<std::uint8_t> bytes;
    BuildProblem buildProblem;
    if (!LayoutDatabase(ranges, BuildOptions{}, &bytes, &buildProblem)) {
        QUARNEL_FUZZ_CHECK(buildProblem.error != BuildError::None, "a refused build gave no reason");
        QUARNEL_FUZZ_CHECK(bytes.empty(), "a refused build left bytes behind");
        return 0;
    }

    CIpLocator locator;
    QUARNEL_FUZZ_CHECK(locator.OpenBuffer(bytes.data(), bytes.size()) == 1, "a built database does not open");
    DbInspector inspector(bytes.data(), bytes.size());
    DbProblem headerProblem;
    QUARNEL_FUZZ_CHECK(inspector.ReadHeader(&headerProblem), "a built database has a broken header");
    std::vector<DbProblem> problems;
    inspector.Verify(&problems);
    QUARNEL_FUZZ_CHECK(problems.empty(), "a built database fails its own verification");

    std::sort(ranges.begin(), ranges.end(), [](const BuildRange& a, const BuildRange& b) { return a.start < b.start; });
    CheckRangesAnswer(locator, ranges);
    return 0;
}

} // namespace quarnel::fuzz
