/*
 * Reduces a run's frame times to two figures, sorting its own copy so the caller's samples keep
 * their order.
 */
#pragma once
// Mean and 99th percentile of per-frame times.
#include <algorithm>
#include <vector>

struct FrameTimeFigures {
    double meanUs = 0.0;
    double p99Us = 0.0;
};

inline FrameTimeFigures SummariseFrameTimes(std::vector<double> times) {
    FrameTimeFigures figures;
    if (times.empty())
        return figures;
    for (double t : times)
        figures.meanUs += t;
    figures.meanUs /= double(times.size());
    std::sort(times.begin(), times.end());
    // The index stays below the size: up to 100 samples give the maximum, 200 give index 198, the
    // second largest.
    figures.p99Us = times[times.size() * 99 / 100];
    return figures;
}
