#pragma once

// A goal a benchmark sets itself. Its counter is 1 when met and 0 when not;
// a goal not met is said on a line of its own, and the benchmark program then
// ends with a non-zero status, so that `make bench` stops there.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>

inline std::atomic<int>& goalsNotMet() {
    static std::atomic<int> count {0};
    return count;
}

inline bool goal(benchmark::State& run, const std::string& name, bool met, const std::string& figures) {
    run.counters[name] = met ? 1 : 0;
    if (!met) {
        goalsNotMet() += 1;
        std::fprintf(stderr, "goal not met: %s (%s)\n", name.c_str(), figures.c_str());
    }
    return met;
}
