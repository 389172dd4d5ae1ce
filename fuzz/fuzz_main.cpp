// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The libFuzzer entry of one target; QUARNEL_FUZZ_ENTRY names its entry function.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return quarnel::fuzz::QUARNEL_FUZZ_ENTRY(data, size);
}
