#pragma once
// The figures the side-by-side benchmarks print: the median of a set (the mean of the middle two for an
// even count) and its worst, both NaN for an empty set so that a missing side shows as such.

#include <algorithm>
#include <cmath>
#include <vector>

namespace benchfig {

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline double worstOf(const std::vector<double>& v) {
    return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

} // namespace benchfig
