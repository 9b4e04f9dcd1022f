// The union bitmap at scale: an image larger than its tile budget written and read row by row
// against plain file writes and reads of the same bytes (with the peak resident memory), a full
// row pass over an image held in memory against memcpy of the same bytes, and the creation of a
// very large image (time and the memory its tables and tile objects take).

#include "Ratio.h"
#include "imaging/Cvunion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A figure from /proc/self/status, in bytes.
double statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(key.size())) * 1024;
        }
    }
    return 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string tempFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder ? folder : "/tmp";
}

constexpr double megabyte = 1024.0 * 1024.0;

// Each timed run starts with the dirty pages of the runs before it written out, so that one
// run's write-back does not land in the next one's time.
void settle() {
    sync();
    sleep(1);
}

// Writes `side` rows of `side` bytes to a plain file, reads them back, and returns the seconds.
double plainFiles(benchmark::State& state, int side) {
    settle();
    std::vector<BYTE> row(static_cast<std::size_t>(side));
    const std::string path = tempFolder() + "/union-bench-plain.bin";
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    for (int y = 0; y < side; ++y) {
        std::memset(row.data(), y & 0xFF, row.size());
        if (write(fd, row.data(), row.size()) != static_cast<ssize_t>(row.size())) {
            state.SkipWithError("plain write failed");
        }
    }
    lseek(fd, 0, SEEK_SET);
    unsigned sum = 0;
    for (int y = 0; y < side; ++y) {
        if (read(fd, row.data(), row.size()) != static_cast<ssize_t>(row.size())) {
            state.SkipWithError("plain read failed");
        }
        sum += row[y % side];
    }
    benchmark::DoNotOptimize(sum);
    close(fd);
    std::remove(path.c_str());
    return secondsSince(start);
}

// Registered first, so that the process's peak resident memory is this case's own.
void BM_OutOfCore(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::size_t budget = std::size_t{512} << 20;
    const double residentBefore = statusBytes("VmRSS");
    // Each side is timed twice, the better kept: the first run of either may meet a busy disk or
    // memory the machine has not yet handed to the process.
    double plain = plainFiles(state, side);
    const std::size_t usualBudget = TileBudget::Limit();
    TileBudget::SetLimit(budget);
    double spent = 1e30;
    for (auto _ : state) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        TUnionBitmap image;
        image.Create(side, side, 8, nullptr);
        image.BeginRowAccess();
        for (int y = 0; y < side; ++y) {
            std::memset(image.RowBits, y & 0xFF, static_cast<std::size_t>(side));
            image.PutRow(y);
        }
        unsigned sum = 0;
        for (int y = 0; y < side; ++y) {
            const BYTE* bits = image.GetRow(y);
            sum += bits[y % side];
            if (bits[side - 1] != (y & 0xFF)) {
                state.SkipWithError("a row came back wrong");
                break;
            }
        }
        image.EndRowAccess();
        benchmark::DoNotOptimize(sum);
        spent = std::min(spent, secondsSince(start));
    }
    TileBudget::SetLimit(usualBudget);
    plain = std::min(plain, plainFiles(state, side));
    state.counters["x_plain_files"] = spent / plain;
    state.counters["plain_s"] = plain;
    state.counters["union_s"] = spent;
    state.counters["budget_MB"] = static_cast<double>(budget) / megabyte;
    state.counters["peak_over_start_MB"] = (statusBytes("VmHWM") - residentBefore) / megabyte;
}
BENCHMARK(BM_OutOfCore)->Arg(60000)->Iterations(2)->Unit(benchmark::kSecond);

void BM_RowPass(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    TUnionBitmap image;
    image.Create(side, side, 24, nullptr);
    const std::size_t bytes = static_cast<std::size_t>(image.BytesPerLine) * side;
    image.BeginRowAccess();
    for (int y = 0; y < side; ++y) {
        std::memset(image.RowBits, y & 0xFF, static_cast<std::size_t>(image.BytesPerLine));
        image.PutRow(y);
    }
    image.EndRowAccess();
    std::vector<BYTE> from(bytes, 1);
    std::vector<BYTE> to(bytes, 2);
    bench_ratio::reportRatio(
        state, "x_memcpy",
        [&] {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
        },
        1,
        [&] {
            image.BeginRowAccess();
            for (int y = 0; y < side; ++y) {
                image.GetRow(y);
                image.PutRow(y);
            }
            image.EndRowAccess();
        });
}
BENCHMARK(BM_RowPass)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_CreateHuge(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    double seconds = 0;
    double tables = 0;
    double resident = 0;
    for (auto _ : state) {
        const auto heapBefore = mallinfo2();
        const double residentBefore = statusBytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        TUnionBitmap image;
        image.Create(side, side, 24, nullptr);
        seconds = secondsSince(start);
        const auto heapAfter = mallinfo2();
        // The region holder's pixel block is reserved but untouched; it is not a table.
        const _BITMAPHANDLE* region = image.RegionHolder->GetBitmapHandle();
        const double regionBytes =
            region ? static_cast<double>(region->BytesPerLine) * region->Height : 0;
        tables = static_cast<double>(heapAfter.uordblks + heapAfter.hblkhd - heapBefore.uordblks -
                                     heapBefore.hblkhd) -
                 regionBytes;
        resident = statusBytes("VmRSS") - residentBefore;
    }
    state.counters["create_ms"] = seconds * 1000;
    state.counters["tables_MB"] = tables / megabyte;
    state.counters["resident_MB"] = resident / megabyte;
}
BENCHMARK(BM_CreateHuge)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
