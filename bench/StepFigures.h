#pragma once

#include <algorithm>
#include <vector>

// Mean, median and worst of a run of step times, as the step benchmarks print them.
struct Figures {
    double mean = 0, median = 0, worst = 0;
};

inline Figures Summarise(std::vector<double> values) {
    Figures f;
    if (values.empty())
        return f;
    for (double v : values)
        f.mean += v;
    f.mean /= static_cast<double>(values.size());
    std::sort(values.begin(), values.end());
    f.median = values[values.size() / 2];
    f.worst = values.back();
    return f;
}
