// The one way a fuzz target reports a broken promise: a message on stderr and abort(),
// which libFuzzer records as a crash and the regression replay as a dead test.
#pragma once

#include <cstdio>
#include <cstdlib>

#define QUARNEL_FUZZ_CHECK(condition, message)                                                                  \
    do {                                                                                                       \
        if (!(condition)) {                                                                                    \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, message,         \
                         #condition);                                                                          \
            std::abort();                                                                                      \
        }                                                                                                      \
    } while (0)
