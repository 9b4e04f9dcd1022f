#include "platform/gdi/Dib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Tile {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
    std::size_t bytes = 0;

    Tile(int width, int height, int bpp) {
        std::vector<RGBQUAD> table(256);
        for (int i = 0; i < 256; ++i) {
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                               static_cast<BYTE>(i * 7), 0};
        }
        void* p = nullptr;
        bitmap = platform::gdi::createDib(width, height, bpp, true, table, &p);
        bits = static_cast<std::uint8_t*>(p);
        bytes = static_cast<std::size_t>(((width * bpp + 31) / 32) * 4) *
                static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < bytes; ++i) {
            bits[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        }
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
    }
    ~Tile() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

double secondsOf(const std::function<void()>& work, int repeat) {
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

// Times `work` and memcpy of `bytes`, and reports the ratio (lower is better).
void measure(benchmark::State& state, std::size_t bytes, const std::function<void()>& work) {
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    const int repeat = bytes > (64u << 20) ? 1 : bytes > (1u << 20) ? 20 : 200;
    const auto copyOnce = [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    };
    // The baseline is taken before and after, the better kept, so a busy moment on a shared
    // machine does not flatter the ratio.
    const double before = secondsOf(copyOnce, repeat);
    double spent = 0;
    long long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        spent += d.count();
        ++runs;
    }
    const double copy = std::min(before, secondsOf(copyOnce, repeat));
    state.counters["x_memcpy"] = (spent / static_cast<double>(runs)) / copy;
    state.counters["memcpy_us"] = copy * 1e6;
}

constexpr int tileSide = 480;

void blitEqual(benchmark::State& state, DWORD rop) {
    const int bpp = static_cast<int>(state.range(0));
    Tile src(tileSide, tileSide, bpp), dst(tileSide, tileSide, bpp);
    measure(state, dst.bytes, [&] { BitBlt(dst.dc, 0, 0, tileSide, tileSide, src.dc, 0, 0, rop); });
}

void BM_SrcCopy(benchmark::State& s) {
    blitEqual(s, SRCCOPY);
}
void BM_SrcAnd(benchmark::State& s) {
    blitEqual(s, SRCAND);
}
void BM_SrcPaint(benchmark::State& s) {
    blitEqual(s, SRCPAINT);
}
void BM_SrcInvert(benchmark::State& s) {
    blitEqual(s, SRCINVERT);
}
void BM_NotSrcCopy(benchmark::State& s) {
    blitEqual(s, NOTSRCCOPY);
}
BENCHMARK(BM_SrcCopy)->Arg(1)->Arg(8)->Arg(24);
BENCHMARK(BM_SrcAnd)->Arg(1)->Arg(8)->Arg(24);
BENCHMARK(BM_SrcPaint)->Arg(1)->Arg(8)->Arg(24);
BENCHMARK(BM_SrcInvert)->Arg(1)->Arg(8)->Arg(24);
BENCHMARK(BM_NotSrcCopy)->Arg(1)->Arg(8)->Arg(24);

// The masked paste: cut the mask's hole, invert the mask into a scratch, keep the image inside
// it, paint the image in.
void BM_MaskedPaste(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    Tile image(tileSide, tileSide, bpp), mask(tileSide, tileSide, bpp),
        scratch(tileSide, tileSide, bpp), dst(tileSide, tileSide, bpp);
    measure(state, dst.bytes, [&] {
        BitBlt(dst.dc, 0, 0, tileSide, tileSide, mask.dc, 0, 0, SRCAND);
        BitBlt(scratch.dc, 0, 0, tileSide, tileSide, mask.dc, 0, 0, NOTSRCCOPY);
        BitBlt(scratch.dc, 0, 0, tileSide, tileSide, image.dc, 0, 0, SRCAND);
        BitBlt(dst.dc, 0, 0, tileSide, tileSide, scratch.dc, 0, 0, SRCPAINT);
    });
}
BENCHMARK(BM_MaskedPaste)->Arg(1)->Arg(8)->Arg(24);

void BM_To24ThroughTable(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    Tile src(tileSide, tileSide, bpp), dst(tileSide, tileSide, 24);
    measure(state, dst.bytes,
            [&] { BitBlt(dst.dc, 0, 0, tileSide, tileSide, src.dc, 0, 0, SRCCOPY); });
}
BENCHMARK(BM_To24ThroughTable)->Arg(8)->Arg(1);

void shrink(benchmark::State& state, int side) {
    const int factor = static_cast<int>(state.range(0));
    const int out = side / factor;
    Tile src(side, side, 24), dst(out, out, 24);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    measure(state, dst.bytes,
            [&] { StretchBlt(dst.dc, 0, 0, out, out, src.dc, 0, 0, side, side, SRCCOPY); });
}

void BM_ShrinkLarge(benchmark::State& s) {
    shrink(s, 8000);
}
void BM_ShrinkTile(benchmark::State& s) {
    shrink(s, tileSide);
}
BENCHMARK(BM_ShrinkLarge)->Arg(2)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkTile)->Arg(2)->Arg(4)->Arg(8);

} // namespace

BENCHMARK_MAIN();
