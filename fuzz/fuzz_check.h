// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The one way a fuzz target reports a broken promise: a message on stderr and abort(),
// which libFuzzer records as a crash and the regression replay as a dead test.
#pragma once

#include <cstdio>
#include <cstdlib>

#define QUARNEL_FUZZ_CHECK(condition, message)                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, message, #condition);    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// For the plain readings that the targets compare against: libFuzzer should steer by the
// code under test, not by the reference, and comparison tracing of a byte loop is slow.
#if defined(__clang__)
#define QUARNEL_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QUARNEL_FUZZ_NO_COVERAGE
#endif
