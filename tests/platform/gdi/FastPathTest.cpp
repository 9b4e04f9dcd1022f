#include "GdiTestSupport.h"

#include "platform/gdi/FastPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using gdi_test::Dib;

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    template <typename T> T pick(std::initializer_list<T> items) {
        return items.begin()[range(0, static_cast<int>(items.size()) - 1)];
    }
    // Special cases break on all-zero and all-one bytes, so those come often.
    std::uint8_t byte() {
        const int kind = range(0, 3);
        return kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<std::uint8_t>(range(0, 255));
    }

private:
    std::mt19937 engine_;
};

std::vector<RGBQUAD> randomTable(Random& rnd, int bpp) {
    std::vector<RGBQUAD> table;
    for (int i = 0; i < (1 << bpp); ++i) {
        table.push_back(RGBQUAD{rnd.byte(), rnd.byte(), rnd.byte(), 0});
    }
    return table;
}

struct FastPathsOff {
    FastPathsOff() { platform::gdi::enableFastPaths(false); }
    ~FastPathsOff() { platform::gdi::enableFastPaths(true); }
};

// Every fast path against the general path: random formats, tables (shared ones too, which is
// what makes the identity paths apply), sizes, offsets, brushes and operations.
TEST(FastPaths, MatchTheGeneralPath) {
    Random rnd(20261212);
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        // Some rounds are wide, for the paths that work 64 pixels at a time: they read the
        // formats those paths serve, half of them write 24 bits, and half of them stretch.
        const bool wide = rnd.range(0, 3) == 0;
        const int srcBpp = wide ? rnd.pick({1, 8, 24, 32}) : rnd.pick({1, 4, 8, 16, 565, 24, 32});
        const int dstBpp = wide && rnd.range(0, 1) ? 24
                           : rnd.range(0, 2) == 0  ? srcBpp
                                                   : rnd.pick({1, 4, 8, 16, 565, 24, 32});
        // Some rounds blit whole rows of equal sizes, which the fast paths treat as one block.
        const bool wholeRows = rnd.range(0, 3) == 0;
        const auto extent = [&] {
            return wide ? rnd.range(64, 400) : rnd.range(1, 70);
        };
        const int sw = extent(), sh = rnd.range(1, 12);
        const int dw = wholeRows ? sw : extent(), dh = rnd.range(1, 12);
        const auto srcTable = srcBpp <= 8 ? randomTable(rnd, srcBpp) : std::vector<RGBQUAD>{};
        const auto dstTable =
            dstBpp <= 8
                ? (dstBpp == srcBpp && rnd.range(0, 1) ? srcTable : randomTable(rnd, dstBpp))
                : std::vector<RGBQUAD>{};
        Dib src(sw, sh, srcBpp, rnd.range(0, 1), srcTable);
        Dib fast(dw, dh, dstBpp, true, dstTable);
        Dib general(dw, dh, dstBpp, true, dstTable);
        for (std::size_t i = 0; i < src.bytes; ++i) {
            src.bits[i] = rnd.byte();
        }
        for (std::size_t i = 0; i < fast.bytes; ++i) {
            fast.bits[i] = general.bits[i] = rnd.byte();
        }
        // Some rounds read a monochrome device bitmap, which takes the text and background
        // colours, and some read the destination itself.
        const int sourceKind = rnd.range(0, 7);
        std::vector<std::uint8_t> ddbBits(static_cast<std::size_t>((sw + 15) / 16 * 2 * sh));
        for (auto& b : ddbBits) {
            b = rnd.byte();
        }
        HBITMAP ddb = CreateBitmap(sw, sh, 1, 1, ddbBits.data());
        HDC ddbDc = CreateCompatibleDC(nullptr);
        SelectObject(ddbDc, ddb);
        const COLORREF colour = RGB(rnd.byte(), rnd.byte(), rnd.byte());
        const int brushKind = rnd.range(0, 2);
        HBRUSH brush = brushKind == 0   ? CreateSolidBrush(colour)
                       : brushKind == 1 ? CreateHatchBrush(rnd.range(0, 5), colour)
                                        : CreatePatternBrush(src.bitmap);
        // Wide rounds copy more often: the stretch fast paths copy only.
        const int ropKind = rnd.range(0, wide ? 4 : 2);
        const DWORD rop = ropKind == 0 || ropKind > 2 ? SRCCOPY
                          : ropKind == 1              ? static_cast<DWORD>(rnd.range(0, 255)) << 16
                                         : rnd.pick({SRCAND, SRCPAINT, SRCINVERT, NOTSRCCOPY,
                                                     SRCERASE, NOTSRCERASE, MERGEPAINT, MERGECOPY});
        // Wide rounds read inside the source, as the stretch fast paths need.
        const int x = wholeRows ? 0 : rnd.range(-8, wide ? 8 : dw), y = rnd.range(-4, dh);
        const int sx = wholeRows ? 0
                       : wide    ? rnd.range(0, 8)
                                 : rnd.range(-8, sw),
                  sy = wide ? rnd.range(0, sh - 1) : rnd.range(-4, sh);
        const int w = wholeRows ? sw
                      : wide    ? rnd.range(std::min(64, sw - sx), std::max(64, sw - sx))
                                : rnd.range(1, 72),
                  h = wide ? rnd.range(1, sh - sy) : rnd.range(1, 14);
        const bool stretch = rnd.range(0, wide ? 1 : 3) == 0;
        // Whole-number shrinks take the strided copies.
        const int factor = rnd.range(1, 4);
        const int tw = !stretch ? w : rnd.range(0, 1) ? w / factor : rnd.range(-80, 80);
        const int th = !stretch ? h : rnd.range(0, 1) ? h / factor : rnd.range(-16, 16);
        auto run = [&](Dib& dst) {
            SelectObject(dst.dc, brush);
            SetBrushOrgEx(dst.dc, x & 7, y & 3, nullptr);
            SetStretchBltMode(dst.dc, COLORONCOLOR);
            SetTextColor(dst.dc, colour);
            SetBkColor(dst.dc, ~colour & 0xFFFFFF);
            HDC from = sourceKind == 0 ? ddbDc : sourceKind == 1 ? dst.dc : src.dc;
            return stretch
                       ? StretchBlt(dst.dc, x, y, tw ? tw : 1, th ? th : 1, from, sx, sy, w, h, rop)
                       : BitBlt(dst.dc, x, y, w, h, from, sx, sy, rop);
        };
        ASSERT_TRUE(run(fast));
        {
            FastPathsOff off;
            ASSERT_TRUE(run(general));
        }
        SelectObject(fast.dc, GetStockObject(WHITE_BRUSH));
        SelectObject(general.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
        DeleteDC(ddbDc);
        DeleteObject(ddb);
        ASSERT_EQ(0, std::memcmp(fast.bits, general.bits, fast.bytes))
            << "round " << round << ": " << srcBpp << " -> " << dstBpp << " rop 0x" << std::hex
            << (rop >> 16) << std::dec << " at " << x << "," << y << " " << w << "x" << h
            << " from " << sx << "," << sy << (stretch ? " stretched" : "");
        ++checked;
    }
    EXPECT_EQ(checked, 4000);
}

} // namespace
