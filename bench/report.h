// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The report of the benchmarks: the table of Quarnel against the peer, and the figures
// about the machine it was measured on.
#pragma once

#include <string>
#include <vector>

namespace bench {

// A Markdown table: by default of five columns, measure, Quarnel, the peer, ratio,
// target; the first column and the last are text, the others numbers.
class Table {
public:
    Table()
        : m_head{"measure", "Quarnel", "libmaxminddb", "ratio", "floor (Quarnel / floor)", "target"}, m_textLast(true) {
    }
    // A table whose columns after the first are all numbers.
    explicit Table(std::vector<std::string> head) : m_head(std::move(head)), m_textLast(false) {}
    void Row(std::string what, std::string ours, std::string peer, std::string ratio, std::string target,
             std::string floor = "");
    void Row(std::vector<std::string> cells);
    void Print() const;

private:
    std::vector<std::string> m_head;
    bool m_textLast;
    std::vector<std::vector<std::string>> m_rows;
};

std::string Fixed(double value, int digits);
std::string Verdict(bool met); // "met" or "NOT met"
double Median(std::vector<double> values);
std::string LinesLabel(unsigned long lines); // 1000000 as "1M"

std::string CpuModel();
std::string LoadAverage();
long FileSize(const std::string& path);

} // namespace bench
