// The report of the benchmarks: the table of Quarnel against the peer, and the figures
// about the machine it was measured on.
#pragma once

#include <string>
#include <vector>

namespace bench {

// A Markdown table of five columns: measure, Quarnel, the peer, ratio, target.
class Table {
public:
    void Row(std::string what, std::string ours, std::string peer, std::string ratio, std::string target);
    void Print() const;

private:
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
