// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A hang is a failure too: while a Watchdog lives, the process is stopped (SIGALRM) when
// it takes longer than the seconds given. On Windows, which has no alarm(), CTest's
// timeout stands in.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quarnel::test {

class Watchdog {
public:
#ifndef _WIN32
    explicit Watchdog(unsigned seconds) {
        alarm(seconds);
    }
    ~Watchdog() {
        alarm(0);
    }
#else
    explicit Watchdog(unsigned) {}
    ~Watchdog() {} // user-provided, so that a watchdog counts as used
#endif
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

} // namespace quarnel::test
