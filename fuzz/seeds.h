// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Seed inputs of the fuzz targets, made from the same kinds of fixtures as the tests: the
// database layouts laid out byte by byte, and the address texts of the rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::fuzz {

struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The seeds of a target by its name (see kTargets); none for an unknown name.
std::vector<Seed> SeedsFor(std::string_view target);

} // namespace quarnel::fuzz
