/*
 * Times GDI blits between device-independent bitmaps, each as a multiple of a memcpy of the
 * destination's bytes, through bench_ratio::reportRatio. Tile owns a DIB from createDib, filled
 * with scattered bytes and selected into its own memory DC, so BitBlt and StretchBlt can read and
 * write it. The cases cover single raster operations between equal depths, a four-step masked
 * paste, palettized-to-24-bit conversion and COLORONCOLOR shrinking. The depth or shrink factor
 * comes from each case's argument.
 */
#include "Ratio.h"

#include "platform/gdi/Dib.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A bitmap with its pixels filled and selected into a memory DC; it stays selected until
// destruction.
struct Tile {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
    std::size_t bytes = 0;

    Tile(int width, int height, int bpp) {
        // Every depth gets the same 256 distinct entries, so palettized sources convert to varied
        // 24-bit colours.
        std::vector<RGBQUAD> table(256);
        for (int i = 0; i < 256; ++i) {
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                               static_cast<BYTE>(i * 7), 0};
        }
        void* p = nullptr;
        bitmap = platform::gdi::createDib(width, height, bpp, true, table, &p);
        bits = static_cast<std::uint8_t*>(p);
        // Rows are padded to whole 32-bit words: at width 480 a 1-bit row takes (480+31)/32*4 = 60
        // bytes and a 24-bit row (11520+31)/32*4 = 1440, so a 24-bit tile is 691200 bytes.
        bytes = static_cast<std::size_t>(((width * bpp + 31) / 32) * 4) *
                static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < bytes; ++i) {
            // Scattered bytes from a multiplicative hash of the index, so no raster operation
            // meets uniform runs.
            bits[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        }
        // The DC must hold the bitmap before any blit can reach its bits.
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
    }
    ~Tile() {
        // The DC goes first, which releases the bitmap selected into it before the bitmap is
        // deleted.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

// Times `work` against memcpy of `bytes`.
void measure(benchmark::State& state, std::size_t bytes, const std::function<void()>& work) {
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    // Fewer repeats for larger buffers keep each round short: a 24-bit tile of 691200 bytes gets
    // 200, and an 8000-pixel source halved to a 48000000-byte destination gets 20.
    const int repeat = bytes > (64u << 20) ? 1 : bytes > (1u << 20) ? 20 : 200;
    bench_ratio::reportRatio(
        state, "x_memcpy",
        [&] {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
        },
        repeat, work);
}

constexpr int tileSide = 480;

void blitEqual(benchmark::State& state, DWORD rop) {
    const int bpp = static_cast<int>(state.range(0));
    // Source and destination share the argument's depth, so no colour conversion enters the time.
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
        // Keeps the destination only where the mask is set.
        BitBlt(dst.dc, 0, 0, tileSide, tileSide, mask.dc, 0, 0, SRCAND);
        // Overwrites the scratch completely, so its own fill never reaches the result.
        BitBlt(scratch.dc, 0, 0, tileSide, tileSide, mask.dc, 0, 0, NOTSRCCOPY);
        BitBlt(scratch.dc, 0, 0, tileSide, tileSide, image.dc, 0, 0, SRCAND);
        // The result is (dst AND mask) OR (image AND NOT mask): for a dst bit of 1, a mask bit of
        // 0 and an image bit of 1, the result is 0 OR 1 = 1.
        BitBlt(dst.dc, 0, 0, tileSide, tileSide, scratch.dc, 0, 0, SRCPAINT);
    });
}
BENCHMARK(BM_MaskedPaste)->Arg(1)->Arg(8)->Arg(24);

void BM_To24ThroughTable(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    // The source depth comes from the argument; the destination is always 24-bit, so every pixel
    // is converted.
    Tile src(tileSide, tileSide, bpp), dst(tileSide, tileSide, 24);
    measure(state, dst.bytes,
            [&] { BitBlt(dst.dc, 0, 0, tileSide, tileSide, src.dc, 0, 0, SRCCOPY); });
}
BENCHMARK(BM_To24ThroughTable)->Arg(8)->Arg(1);

void shrink(benchmark::State& state, int side) {
    const int factor = static_cast<int>(state.range(0));
    // Integer division: 8000 / 3 gives a 2666-pixel destination.
    const int out = side / factor;
    Tile src(side, side, 24), dst(out, out, 24);
    // COLORONCOLOR drops the eliminated rows and columns instead of blending them.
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
// Milliseconds, because an 8000-pixel 24-bit source makes each call long.
BENCHMARK(BM_ShrinkLarge)->Arg(2)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkTile)->Arg(2)->Arg(4)->Arg(8);

} // namespace

BENCHMARK_MAIN();
