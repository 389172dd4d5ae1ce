// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A large database of our own making, for the benchmarks and for the tests that compare
// the reader's fast search with its plain one: ranges spread over the whole address space
// with gaps between some of them, and code page 936 texts from a few thousand
// combinations, laid out with InlineDb.
#pragma once

#include "db_assembler.h"

#include <cstdint>
#include <vector>

namespace quarnel::test {

// About count ranges (never more), the same for the same seed. The ranges, in order, go
// to *ranges when it is not null.
Bytes LargeDb(std::uint32_t count, std::uint32_t seed, std::vector<Range>* ranges = nullptr);

} // namespace quarnel::test
