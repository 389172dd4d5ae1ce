// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run's progress line on standard error (quarnel-cli batch --progress).
#pragma once

#include "batch_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

namespace quarnel::cli {

// The progress line on stderr: lines done, percent of the input when its size is known,
// lines per second. On a terminal one line is redrawn; elsewhere each update is a line.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool terminal) : m_err(err), m_terminal(terminal) {}

    bool Update(const BatchProgress& p, bool last) {
        const auto now = Clock::now();
        if (!last && now - m_shown < std::chrono::milliseconds(200)) {
            return true;
        }
        m_shown = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        char text[128];
        int n = std::snprintf(text, sizeof text, "%llu lines", static_cast<unsigned long long>(p.lines));
        if (p.inputSize > 0) {
            // The size was taken at the start: a file that grows since is read past it.
            n += std::snprintf(
                text + n, sizeof text - static_cast<std::size_t>(n), ", %3u%%",
                static_cast<unsigned>(std::min<std::uint64_t>(p.bytesRead, p.inputSize) * 100 / p.inputSize));
        }
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %.0f lines/s",
                      seconds > 0 ? static_cast<double>(p.lines) / seconds : 0.0);
        if (m_terminal) {
            // Spaces, not an erase sequence, wipe what a longer line left: every console has them.
            const std::string line = std::string("quarnel-cli: ") + text;
            m_err << '\r' << line << std::string(line.size() < m_width ? m_width - line.size() : 0, ' ');
            m_width = std::max(m_width, line.size());
            if (last) {
                m_err << '\n';
            }
        } else {
            m_err << "quarnel-cli: " << text << '\n';
        }
        m_err.flush();
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& m_err;
    bool m_terminal;
    std::size_t m_width = 0;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_shown{};
};

} // namespace quarnel::cli
