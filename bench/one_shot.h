// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The one-shot command timed as a whole process, start-up included: each command of a
// list started, waited for and timed in turn, round after round, so that the machine's
// load falls on all of them alike.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The median wall time of each command (seconds), over runs rounds after two that are
// not counted; standard output goes to /dev/null.
std::vector<double> TimeWholeProcesses(const std::vector<std::vector<std::string>>& commands, int runs);

} // namespace bench
