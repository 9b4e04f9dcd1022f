// The block codec against zlib's own one-shot calls on the same bytes, and whole TIFF loads
// against libtiff's own decode of the same file. Each case reports its ratio to the baseline.

#include "Ratio.h"
#include "RgbTiff.h"
#include "imaging/Compress.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Text.h"
#include "platform/toolkit/Toolkit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The baseline comes first here and the repeat count last; the counter is always x_baseline.
void measure(benchmark::State& state, const std::function<void()>& baseline,
             const std::function<void()>& work, int repeat) {
    bench_ratio::reportRatio(state, "x_baseline", baseline, repeat, work);
}

// One 480 x 480 tile at 3 bytes per pixel: 691200 bytes.
constexpr DWORD tileBytes = 480 * 480 * 3;

// With noise, a generator seeded with 3 gives the same bytes in every run. Without it, the result
// is flat blocks 24 pixels wide and 16 tall: byte 0 is 0, byte 1 (the second channel) is 40, and
// byte 72 (x = 24) is 9.
Bytes tile(bool noise) {
    Bytes b(tileBytes);
    std::mt19937 random(3);
    for (DWORD i = 0; i < tileBytes; ++i) {
        const DWORD x = i / 3 % 480, y = i / 3 / 480;
        b[i] = noise ? static_cast<std::uint8_t>(random())
                     : static_cast<std::uint8_t>((x / 24 + y / 16) * 9 + (i % 3) * 40);
    }
    return b;
}

std::string scratch(const std::string& role) {
    // The process id keeps concurrent runs from sharing a file.
    return (std::filesystem::temp_directory_path() /
            ("fabrisk-bench-" + role + "-" + std::to_string(getpid())))
        .string();
}

// Owns a scratch file that the system deletes when its handle closes; CREATE_ALWAYS empties any
// earlier file of that name.
class ScratchFile {
public:
    ScratchFile()
        : handle(CreateFileW(platform::text::fromUtf8(scratch("block")).c_str(),
                             GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_DELETE_ON_CLOSE, nullptr)) {}
    ~ScratchFile() { CloseHandle(handle); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    // Each timed call starts at offset 0, so the calls overwrite or reread the same single block.
    void rewind() const { SetFilePointer(handle, 0, nullptr, FILE_BEGIN); }
    HANDLE handle;
};

void BM_WriteBlock(benchmark::State& state) {
    const Bytes data = tile(state.range(0) != 0);
    ScratchFile file;
    // compressBound is large enough for any input, including noise that does not shrink.
    Bytes out(compressBound(tileBytes));
    measure(
        state,
        [&] {
            // compress overwrites length with the packed size, so it is reset to the full capacity
            // on every call.
            uLongf length = out.size();
            compress(out.data(), &length, data.data(), tileBytes);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            file.rewind();
            WriteBlock(file.handle, data.data(), tileBytes, 2);
        },
        10);
}

void BM_ReadBlock(benchmark::State& state) {
    const Bytes data = tile(state.range(0) != 0);
    ScratchFile file;
    // The block is written once before timing, so every read finds data.
    WriteBlock(file.handle, data.data(), tileBytes, 2);
    Bytes packed(compressBound(tileBytes));
    uLongf packedLength = packed.size();
    // The baseline's packed copy is made once, outside the timing.
    compress(packed.data(), &packedLength, data.data(), tileBytes);
    Bytes back(tileBytes);
    measure(
        state,
        [&] {
            uLongf length = tileBytes;
            // When compress did not shrink the bytes, as with random noise, the baseline is a
            // plain copy instead of an uncompress.
            if (packedLength < tileBytes) {
                uncompress(back.data(), &length, packed.data(), packedLength);
            } else {
                std::memcpy(back.data(), data.data(), tileBytes);
            }
            benchmark::DoNotOptimize(back.data());
        },
        [&] {
            file.rewind();
            ReadBlock(file.handle, back.data(), tileBytes, 2);
        },
        10);
}

// A 10000 x 10000 RGB image is 300000000 bytes decoded.
constexpr int side = 10000;

// A 24-bit LZW TIFF of a smooth design, striped or in 256-pixel tiles, written once per run.
std::string bigTiff(bool tiled) {
    const std::string path = scratch(tiled ? "tiled.tif" : "striped.tif");
    // The file is reused across cases and runs; main removes it after all benchmarks finish.
    if (std::filesystem::exists(path)) {
        return path;
    }
    // The "8" in libtiff's mode string writes a BigTIFF.
    TIFF* t = openRgbTiff(path, "w8", side);
    auto fill = [](std::uint8_t* row, int y, int x0, int count) {
        for (int x = 0; x < count; ++x) {
            const int gx = x0 + x;
            // Each value is truncated to a byte, giving slow ramps that LZW compresses well.
            row[3 * x] = static_cast<std::uint8_t>(gx / 40 + y / 30);
            row[3 * x + 1] = static_cast<std::uint8_t>((gx / 64) * 17);
            row[3 * x + 2] = static_cast<std::uint8_t>(y / 50);
        }
    };
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
        Bytes block(static_cast<std::size_t>(TIFFTileSize(t)));
        // 10000 is not a multiple of 256, so the last tile in each row and column extends past the
        // image; fill still computes those pixels, and they lie outside the image.
        for (int ty = 0; ty < side; ty += 256) {
            for (int tx = 0; tx < side; tx += 256) {
                for (int y = 0; y < 256; ++y) {
                    fill(block.data() + y * 256 * 3, ty + y, tx, 256);
                }
                TIFFWriteEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), block.data(),
                                     static_cast<tmsize_t>(block.size()));
            }
        }
    } else {
        // 16 rows per strip divides 10000 evenly into 625 full strips; libtiffDecode relies on
        // this height.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        Bytes row(static_cast<std::size_t>(side) * 3);
        for (int y = 0; y < side; ++y) {
            fill(row.data(), y, 0, side);
            // Scanlines are written in order, as a striped file requires.
            TIFFWriteScanline(t, row.data(), y, 0);
        }
    }
    TIFFClose(t);
    return path;
}

// libtiff's own decode: every strip or tile into place in a fresh image buffer, as any loader
// must allocate one.
void libtiffDecode(const std::string& path) {
    // The buffer is allocated on each call, so the baseline pays for the allocation like the load
    // it is compared with.
    Bytes image(static_cast<std::size_t>(side) * side * 3);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    const std::size_t stride = static_cast<std::size_t>(side) * 3;
    if (TIFFIsTiled(t)) {
        Bytes block(static_cast<std::size_t>(TIFFTileSize(t)));
        for (int ty = 0; ty < side; ty += 256) {
            for (int tx = 0; tx < side; tx += 256) {
                TIFFReadEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), block.data(), -1);
                // Edge tiles are clipped: at tx = 9984 only 16 columns are copied.
                const int w = std::min(256, side - tx), h = std::min(256, side - ty);
                for (int y = 0; y < h; ++y) {
                    std::memcpy(image.data() + (ty + y) * stride + tx * 3,
                                block.data() + y * 256 * 3, static_cast<std::size_t>(w) * 3);
                }
            }
        }
    } else {
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
            // Strip s goes to row s * 16; a size of -1 reads the whole strip.
            TIFFReadEncodedStrip(t, s, image.data() + s * 16 * stride, -1);
        }
    }
    TIFFClose(t);
    benchmark::DoNotOptimize(image.data());
}

void BM_LoadTiff(benchmark::State& state) {
    // A nonzero argument selects the tiled file.
    const std::string path = bigTiff(state.range(0) != 0);
    const String wide = platform::text::fromUtf8(path);
    measure(
        state, [&] { libtiffDecode(path); },
        [&] {
            // LOADFILE_ALLOCATE makes LoadFile allocate the pixels, which FreeBitmap releases
            // after each call so the loads do not accumulate.
            _BITMAPHANDLE bitmap{};
            LoadFile(wide.c_str(), &bitmap, BITMAPHANDLE_SIZE, 0, ORDER_BGR,
                     LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(bitmap.Data);
            FreeBitmap(&bitmap);
        },
        1);
}

} // namespace

BENCHMARK(BM_WriteBlock)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBlock)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTiff)
    ->ArgName("tiled")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Unlike BENCHMARK_MAIN, this main also deletes the two TIFFs, which are shared by both
// BM_LoadTiff cases.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (bool tiled : {false, true}) {
        std::filesystem::remove(scratch(tiled ? "tiled.tif" : "striped.tif"));
    }
    return 0;
}
