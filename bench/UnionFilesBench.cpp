// A 30000 x 30000 24-bit tiled LZW TIFF (2.7 GB of pixels) loaded into a union bitmap with a
// 512 MB tile budget, as a multiple of libtiff decoding the same file tile by tile. The load runs
// in a process of its own, so that its peak resident memory (VmHWM) is the load's alone; it is
// reported beside the budget. The file and the swap file live in a folder under /tmp that the
// run deletes.

#include "RgbTiff.h"
#include "imaging/Cvunion.h"
#include "platform/kernel/Text.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t side = 30000;
constexpr std::uint32_t tileEdge = 256;
constexpr std::size_t budget = std::size_t{512} << 20;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A smooth colour ramp with a little noise, so that LZW has work of the usual kind.
void writeTiff(const std::string& path) {
    TIFF* t = openRgbTiff(path, "w", side);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tileEdge);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tileEdge);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(t)));
    for (std::uint32_t ty = 0; ty < side; ty += tileEdge) {
        for (std::uint32_t tx = 0; tx < side; tx += tileEdge) {
            std::uint8_t* p = tile.data();
            for (std::uint32_t y = ty; y < ty + tileEdge; ++y) {
                for (std::uint32_t x = tx; x < tx + tileEdge; ++x) {
                    const std::uint32_t noise = ((x * 2654435761u) ^ (y * 40503u)) >> 29;
                    *p++ = static_cast<std::uint8_t>(x / 64 + noise);
                    *p++ = static_cast<std::uint8_t>(y / 64);
                    *p++ = static_cast<std::uint8_t>((x + y) / 128);
                }
            }
            TIFFWriteEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), tile.data(),
                                 static_cast<tmsize_t>(tile.size()));
        }
    }
    TIFFClose(t);
}

// libtiff's own work: every tile decoded once, in file order.
double decodeWithLibtiff(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    TIFF* t = TIFFOpen(path.c_str(), "r");
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(t)));
    for (ttile_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
        if (TIFFReadEncodedTile(t, i, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) {
            std::abort();
        }
    }
    TIFFClose(t);
    benchmark::DoNotOptimize(tile.data());
    return secondsSince(start);
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// The child's side: load, then print the seconds taken and the peak resident KiB.
int loadInChild(const std::string& path, const std::string& folder) {
    setenv("TMPDIR", folder.c_str(), 1);
    TileBudget::SetLimit(budget);
    TUnionBitmap image;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = image.LoadFromFile(platform::text::fromUtf8(path));
    const double seconds = secondsSince(start);
    std::printf("%d %.3f %ld\n", ok ? 1 : 0, seconds, peakResidentKiB());
    return ok ? 0 : 1;
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

void BM_LoadLargeTiledTiff(benchmark::State& state) {
    std::string folder = "/tmp/fabrisk-union-bench-XXXXXX";
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/large.tif";
    writeTiff(path);
    double base = decodeWithLibtiff(path);
    // The best of two loads against the best of two decodes, as the machine is shared; the
    // larger peak.
    double seconds = 1e30;
    long peak = 0;
    for (auto _ : state) {
        for (int run = 0; run < 2; ++run) {
            FILE* child = popen((selfPath() + " --load " + path + " " + folder).c_str(), "r");
            int ok = 0;
            double spent = 0;
            long resident = 0;
            if (!child || std::fscanf(child, "%d %lf %ld", &ok, &spent, &resident) != 3 || !ok) {
                state.SkipWithError("the load failed");
            }
            if (child) {
                pclose(child);
            }
            seconds = std::min(seconds, spent);
            peak = std::max(peak, resident);
        }
        state.SetIterationTime(seconds);
    }
    base = std::min(base, decodeWithLibtiff(path));
    std::filesystem::remove_all(folder);
    state.counters["ratio"] = seconds / base;
    state.counters["load_s"] = seconds;
    state.counters["libtiff_s"] = base;
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["budget_MB"] = static_cast<double>(budget >> 20);
}

BENCHMARK(BM_LoadLargeTiledTiff)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--load") {
        return loadInChild(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
