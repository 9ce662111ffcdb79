#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// The timing pieces the benchmarks share: the median of a run of times, and the wall time of one call.
using BenchClock = std::chrono::steady_clock;

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double MillisecondsOf(const std::function<void()>& work) {
    const auto start = BenchClock::now();
    work();
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}
