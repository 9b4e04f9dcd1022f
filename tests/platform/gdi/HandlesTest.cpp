/*
 * Checks that the drawing calls refuse null, deleted and wrong-kind handles, that a bitmap is tied
 * to one context and survives deletion while selected, that bitmap sizes which would overflow are
 * refused, that coordinates at the ends of int range are clipped without writing, and that a
 * recycled pixel block comes back zeroed. Each test works on its own Dib targets.
 */
#include "GdiTestSupport.h"
#include "platform/gdi/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

using gdi_test::Dib;

// A stale handle: the object is gone, its address refused.
HDC deletedDc() {
    HDC dc = CreateCompatibleDC(nullptr);
    // The handle value is kept after deletion so later calls see a stale handle.
    DeleteDC(dc);
    return dc;
}

TEST(Handles, NullDeletedAndWrongKindHandlesFail) {
    Dib dib(4, 4, 24);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    const HDC stale = deletedDc();
    // A brush handle posing as a context is the wrong-kind case.
    const HDC wrongKind = reinterpret_cast<HDC>(brush);
    for (HDC bad : {static_cast<HDC>(nullptr), stale, wrongKind}) {
        // Each pass is labelled so a failure names the kind of bad handle.
        SCOPED_TRACE(bad == stale ? "deleted" : bad ? "wrong kind" : "null");
        EXPECT_FALSE(DeleteDC(bad));
        EXPECT_EQ(nullptr, SelectObject(bad, brush));
        EXPECT_EQ(CLR_INVALID, SetTextColor(bad, 0));
        EXPECT_EQ(0, SetROP2(bad, R2_XORPEN));
        EXPECT_EQ(CLR_INVALID, GetPixel(bad, 0, 0));
        EXPECT_EQ(CLR_INVALID, SetPixel(bad, 0, 0, 0));
        EXPECT_FALSE(PatBlt(bad, 0, 0, 1, 1, PATCOPY));
        EXPECT_FALSE(BitBlt(bad, 0, 0, 1, 1, dib.dc, 0, 0, SRCCOPY));
        // The bad handle as source must fail just as it does as destination.
        EXPECT_FALSE(BitBlt(dib.dc, 0, 0, 1, 1, bad, 0, 0, SRCCOPY));
        EXPECT_FALSE(StretchBlt(dib.dc, 0, 0, 2, 2, bad, 0, 0, 1, 1, SRCCOPY));
        EXPECT_FALSE(LineTo(bad, 3, 3));
        EXPECT_FALSE(Rectangle(bad, 0, 0, 3, 3));
        EXPECT_FALSE(Ellipse(bad, 0, 0, 3, 3));
        EXPECT_FALSE(FillRgn(bad, region, brush));
        EXPECT_EQ(ERROR, SelectClipRgn(bad, region));
        EXPECT_EQ(0, SaveDC(bad));
        EXPECT_EQ(0u, SetDIBColorTable(bad, 0, 0, nullptr));
    }
    const RECT r{0, 0, 2, 2};
    // Wrong-kind handles also fail where a brush, region or bitmap is expected.
    EXPECT_EQ(0, FillRect(dib.dc, &r, reinterpret_cast<HBRUSH>(region)));
    EXPECT_FALSE(FillRgn(dib.dc, reinterpret_cast<HRGN>(brush), brush));
    EXPECT_EQ(ERROR, CombineRgn(region, reinterpret_cast<HRGN>(brush), region, RGN_OR));
    EXPECT_EQ(nullptr, CreatePatternBrush(reinterpret_cast<HBITMAP>(brush)));
    EXPECT_TRUE(DeleteObject(brush));
    // A second delete of the same handle fails, and the dead handle has no type.
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(0u, GetObjectType(brush));
    EXPECT_EQ(nullptr, SelectObject(dib.dc, brush));
    EXPECT_TRUE(DeleteObject(region));
}

TEST(Handles, ABitmapLivesInOneContextAndIsNotDeletedWhileSelected) {
    Dib dib(4, 4, 8);
    HDC other = CreateCompatibleDC(nullptr);
    // The bitmap is already selected in dib.dc, so another context cannot take it.
    EXPECT_EQ(nullptr, SelectObject(other, dib.bitmap));
    EXPECT_FALSE(DeleteObject(dib.bitmap));
    // A bitmap saved in one context and then taken by another stays with the other.
    HDC first = CreateCompatibleDC(nullptr);
    HBITMAP kept = CreateBitmap(2, 2, 1, 1, nullptr);
    SelectObject(first, kept);
    SaveDC(first);
    HBITMAP later = CreateBitmap(2, 2, 1, 1, nullptr);
    SelectObject(first, later);
    // kept moves to dib.dc while first still has it in its saved state; the previous bitmap comes
    // back, so the result is not null.
    EXPECT_NE(nullptr, SelectObject(dib.dc, kept));
    // Deleting first, with its saved state, must not free kept, which dib.dc still holds.
    DeleteDC(first);
    EXPECT_FALSE(DeleteObject(kept));
    SelectObject(dib.dc, dib.bitmap);
    // Once dib.dc has its own bitmap back, kept is selected nowhere and can be deleted.
    EXPECT_TRUE(DeleteObject(kept));
    EXPECT_TRUE(DeleteObject(later));
    // Stock objects survive deletion attempts.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(static_cast<DWORD>(OBJ_PEN), GetObjectType(GetStockObject(BLACK_PEN)));
    DeleteDC(other);
}

TEST(Handles, SizesThatWouldOverflowAreRefused) {
    EXPECT_EQ(nullptr, CreateBitmap(0, 4, 1, 1, nullptr));
    EXPECT_EQ(nullptr, CreateBitmap(-4, 4, 1, 1, nullptr));
    EXPECT_EQ(nullptr, CreateBitmap(INT_MAX, INT_MAX, 1, 1, nullptr));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // bits starts non-null so the check below proves a failed call clears it.
    void* bits = reinterpret_cast<void*>(1);
    // 2^20 squared at four bytes a pixel, a width of INT_MAX, a height of INT_MIN and a negative
    // width.
    for (const auto& [w, h] : {std::pair{1 << 20, 1 << 20}, std::pair{INT_MAX, 1},
                               std::pair{1, INT_MIN}, std::pair{-1, 1}}) {
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0))
            << w << " x " << h;
        EXPECT_EQ(nullptr, bits);
    }
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    // Seven bits per pixel is not a depth a DIB section can have.
    info.bmiHeader.biBitCount = 7;
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

// Every drawing call with coordinates at the ends of int range: clipped, nothing written, no
// overflow (the sanitisers watch) and no endless walk along a line or an ellipse.
TEST(Handles, FarCoordinatesAreClippedNotWritten) {
    Dib dst(8, 8, 24), src(8, 8, 24);
    std::memset(src.bits, 0x5A, src.bytes);
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
    const std::vector<std::function<void()>> calls = {
        [&] { PatBlt(dst.dc, INT_MAX - 2, INT_MAX - 2, INT_MAX, INT_MAX, BLACKNESS); },
        [&] { PatBlt(dst.dc, INT_MIN, INT_MIN, -5, -5, BLACKNESS); },
        [&] { BitBlt(dst.dc, INT_MAX - 3, 0, 100, 8, src.dc, 0, 0, SRCCOPY); },
        [&] { BitBlt(dst.dc, 0, 0, 8, 8, src.dc, INT_MIN + 1, INT_MAX - 1, SRCCOPY); },
        [&] { StretchBlt(dst.dc, INT_MIN, 0, INT_MAX, 8, src.dc, 0, 0, 8, 8, SRCCOPY); },
        [&] { StretchBlt(dst.dc, 20, 20, -INT_MAX, 8, src.dc, 0, 0, 8, 8, SRCCOPY); },
        [&] { StretchBlt(dst.dc, 20, 0, 4, 4, src.dc, 0, 0, INT_MAX, INT_MAX, SRCCOPY); },
        [&] {
            MoveToEx(dst.dc, INT_MIN, INT_MIN, nullptr);
            LineTo(dst.dc, INT_MIN + 5, INT_MAX);
        },
        [&] { Ellipse(dst.dc, INT_MIN, INT_MIN, INT_MIN + 3, INT_MAX); },
        [&] { Rectangle(dst.dc, INT_MIN, 20, INT_MAX, INT_MAX); },
        [&] {
            // A five-pixel pen spanning two billion units draws along row 100, far below the eight
            // rows, and the black pen goes back afterwards.
            SelectObject(dst.dc, wide);
            MoveToEx(dst.dc, -1000000000, 100, nullptr);
            LineTo(dst.dc, 1000000000, 100);
            SelectObject(dst.dc, GetStockObject(BLACK_PEN));
        },
        [&] { SetPixel(dst.dc, INT_MAX, INT_MIN, 0); },
        [&] {
            // Origin INT_MAX plus coordinate INT_MAX cannot be added in int without overflow.
            SetViewportOrgEx(dst.dc, INT_MAX, INT_MAX, nullptr);
            PatBlt(dst.dc, INT_MAX, INT_MAX, 4, 4, BLACKNESS);
            SetViewportOrgEx(dst.dc, 0, 0, nullptr);
        },
    };
    // Every byte starts at 0xEE, so any write by a call shows as a changed byte.
    std::memset(dst.bits, 0xEE, dst.bytes);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        calls[i]();
        for (std::size_t b = 0; b < dst.bytes; ++b) {
            ASSERT_EQ(0xEE, dst.bits[b]) << "call " << i << " wrote byte " << b;
        }
    }
    DeleteObject(wide);
}

} // namespace

// Pixel blocks of freed surfaces are handed to later surfaces of the same size: one asked for
// cleared never shows the pixels of the one before.
TEST(Handles, ARecycledPixelBlockStartsCleared) {
    using platform::gdi::Surface;
    // Two surface sizes, each created, freed and created again with the same arguments.
    for (const int side : {200, 480}) {
        const std::uint8_t* reused = nullptr;
        {
            auto first = Surface::create(side, side, 24, true);
            ASSERT_TRUE(first);
            // The first block is filled with 0xAB so any stale byte in the second surface would
            // show.
            std::memset(first->bits(), 0xAB, first->byteSize());
            reused = first->bits();
        }
        auto second = Surface::create(side, side, 24, true);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->bits(), reused) << side; // the block came back
        // Every byte of the reused block must be zero.
        EXPECT_EQ(std::count(second->bits(), second->bits() + second->byteSize(), 0),
                  static_cast<std::ptrdiff_t>(second->byteSize()));
    }
}
