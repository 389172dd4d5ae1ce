// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The large database of the benchmarks and the search comparison tests.
#include "large_db.h"

#include <algorithm>
#include <random>
#include <string>

namespace quarnel::test {
namespace {

// A text of count characters from the first level of code page 936's ideographs.
std::string Ideographs(std::mt19937& rng, int count) {
    std::uniform_int_distribution<int> lead(0xB0, 0xD6);
    std::uniform_int_distribution<int> trail(0xA1, 0xFE);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>(lead(rng));
        text += static_cast<char>(trail(rng));
    }
    return text;
}

} // namespace

Bytes LargeDb(std::uint32_t count, std::uint32_t seed, std::vector<Range>* out) {
    std::mt19937 rng(seed);
    std::vector<std::string> countries;
    for (int i = 0; i < 240; ++i) {
        countries.push_back(Ideographs(rng, 2 + i % 4));
    }
    std::vector<std::string> areas;
    areas.emplace_back(); // some ranges carry no area text
    for (int i = 0; i < 3000; ++i) {
        std::string area = Ideographs(rng, 1 + i % 7);
        if (i % 5 == 0) { // now and then a number after a space, as in a carrier's name
            area += ' ';
            area += std::to_string(i);
        }
        areas.push_back(std::move(area));
    }

    // Boundaries at random points; every tenth range is left out, so gaps lie between.
    const std::uint32_t wanted = count + count / 9 + 2;
    std::vector<std::uint32_t> bounds;
    bounds.reserve(wanted);
    std::uniform_int_distribution<std::uint32_t> any(1, 0xFFFFFFFEu);
    for (std::uint32_t i = 0; i < wanted; ++i) {
        bounds.push_back(any(rng));
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<Range> ranges;
    ranges.reserve(count);
    std::uniform_int_distribution<std::size_t> pickCountry(0, countries.size() - 1);
    std::uniform_int_distribution<std::size_t> pickArea(0, areas.size() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size() && ranges.size() < count; ++i) {
        if (i % 10 == 9) {
            continue;
        }
        ranges.push_back({bounds[i], bounds[i + 1] - 1, countries[pickCountry(rng)], areas[pickArea(rng)]});
    }
    Bytes db = InlineDb(ranges);
    if (out) {
        *out = std::move(ranges);
    }
    return db;
}

} // namespace quarnel::test
