#pragma once
// Benchmarks report their time as a multiple of a baseline measured in the same run (memcpy of
// the same bytes, or the obvious loop): the ratio holds from one machine to the next.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace bench_ratio {

// Seconds per call of `work`, the best of three runs of `repeat` calls.
inline double secondsOf(const std::function<void()>& work, int repeat) {
    double best = 1e30;
    for (int r = 0; r < 3; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i) {
            work();
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / repeat);
    }
    return best;
}

// Runs `work` in the benchmark loop, then times it and the baseline in alternating rounds of
// `repeat` calls and sets counter `name` to the best work round over the best baseline round. A
// busy moment on a shared machine slows a round and never speeds one up, so the best of each,
// measured side by side, is the fair comparison.
inline void reportRatio(benchmark::State& state, const std::string& name,
                        const std::function<void()>& baseline, int repeat,
                        const std::function<void()>& work) {
    for (auto _ : state) {
        work();
    }
    double base = 1e30, spent = 1e30;
    for (int round = 0; round < 3; ++round) {
        base = std::min(base, secondsOf(baseline, repeat));
        spent = std::min(spent, secondsOf(work, repeat));
    }
    state.counters[name] = spent / base;
    state.counters[name + "_base_us"] = base * 1e6;
}

} // namespace bench_ratio
