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

// Runs `work` in the benchmark loop and sets counter `name` to its time over the baseline's.
// The baseline is timed before and after, the better kept, so a busy moment on a shared
// machine does not flatter the ratio.
inline void reportRatio(benchmark::State& state, const std::string& name,
                        const std::function<void()>& baseline, int repeat,
                        const std::function<void()>& work) {
    const double before = secondsOf(baseline, repeat);
    double spent = 0;
    long long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        spent += d.count();
        ++runs;
    }
    const double base = std::min(before, secondsOf(baseline, repeat));
    state.counters[name] = (spent / static_cast<double>(runs)) / base;
    state.counters[name + "_base_us"] = base * 1e6;
}

} // namespace bench_ratio
