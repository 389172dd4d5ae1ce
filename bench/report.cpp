// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The table and the machine's figures.
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {

// Lays out a Markdown table whose columns also line up as plain text, and turns measurements and
// facts about the machine into strings and numbers for a report. Both Row overloads end in the
// vector one, which only stores the cells; printing waits for Print, since a column's width
// depends on all the rows. This overload puts floor before target to match the default head.
void Table::Row(std::string what, std::string ours, std::string peer, std::string ratio, std::string target,
                std::string floor) {
    Row({std::move(what), std::move(ours), std::move(peer), std::move(ratio), std::move(floor), std::move(target)});
}

void Table::Row(std::vector<std::string> cells) {
    // Gives every row as many cells as the head, because Print indexes rows by the head's columns;
    // missing cells become empty and extra ones are dropped.
    cells.resize(m_head.size());
    m_rows.push_back(std::move(cells));
}

void Table::Print() const {
    const std::size_t n = m_head.size();
    std::vector<std::size_t> width(n, 0);
    auto columns = [](const std::string& s) {
        std::size_t count = 0;
        for (unsigned char c : s) {
            count += (c & 0xC0) != 0x80; // count UTF-8 characters, not bytes
        }
        return count;
    };
    // Text columns are padded on the right, the others on the left.
    auto text = [this, n](std::size_t c) { return c == 0 || (m_textLast && c == n - 1); };
    for (std::size_t c = 0; c < n; ++c) {
        width[c] = columns(m_head[c]);
        for (const auto& row : m_rows) {
            width[c] = std::max(width[c], columns(row[c]));
        }
    }
    auto print = [&](const std::vector<std::string>& cells) {
        std::string line = "|";
        for (std::size_t c = 0; c < n; ++c) {
            const std::size_t pad = width[c] - columns(cells[c]);
            line += " ";
            if (text(c)) {
                line += cells[c] + std::string(pad, ' ');
            } else {
                line += std::string(pad, ' ') + cells[c];
            }
            line += " |";
        }
        std::printf("%s\n", line.c_str());
    };
    print(m_head);
    std::string rule = "|";
    for (std::size_t c = 0; c < n; ++c) {
        // Both forms cover the width plus the two spaces around a cell: width 5 gives seven
        // dashes, or six and the colon that aligns a column right.
        rule += text(c) ? std::string(width[c] + 2, '-') : std::string(width[c] + 1, '-') + ":";
        rule += "|";
    }
    std::printf("%s\n", rule.c_str());
    for (const auto& row : m_rows) {
        print(row);
    }
}

std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Verdict(bool met) {
    return met ? "met" : "NOT met";
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // 4, 1, 3, 2 is sorted to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5; values is a copy, so the
    // caller's order stays.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Only whole millions are shortened: 2000000 gives "2M", while 1500000 keeps all its digits.
std::string LinesLabel(unsigned long lines) {
    if (lines % 1000000 == 0) {
        return std::to_string(lines / 1000000) + "M";
    }
    return std::to_string(lines);
}

namespace {

std::string ReadFirstLine(const char* path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    return line;
}

} // namespace

std::string CpuModel() {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line)) {
        if (line.compare(0, 10, "model name") == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

std::string LoadAverage() {
    std::istringstream s(ReadFirstLine("/proc/loadavg"));
    std::string a, b, c;
    s >> a >> b >> c;
    return a + " " + b + " " + c;
}

long FileSize(const std::string& path) {
    // With ate the file opens at its end, so tellg is the size in bytes.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    return f ? static_cast<long>(f.tellg()) : -1;
}

} // namespace bench
