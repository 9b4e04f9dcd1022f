/*
 * Exercises a device context's saved state, viewport origin and clip, the descriptions objects
 * give of themselves, palette indices and colour tables, and then region combination and
 * FrameRect. Every drawing test builds its own small DIB section through gdi_test::Dib and reads
 * results back with GetPixel, so expectations are exact RGB values. The region tests need no
 * context: they combine regions and probe membership with PtInRegion. Each test deletes the
 * brushes, regions, pens, palettes and bitmaps it created.
 */
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using gdi_test::Dib;

TEST(Context, SaveAndRestoreBringBackTheState) {
    Dib dib(8, 8, 24);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HRGN clip = CreateRectRgn(0, 0, 2, 2);
    SetTextColor(dib.dc, RGB(1, 2, 3));
    // The first save returns level 1; everything set before it (only the text colour here) is what
    // level 1 holds.
    const int level = SaveDC(dib.dc);
    ASSERT_EQ(1, level);
    SetTextColor(dib.dc, RGB(9, 9, 9));
    SetROP2(dib.dc, R2_XORPEN);
    SelectObject(dib.dc, red);
    SelectClipRgn(dib.dc, clip);
    SetViewportOrgEx(dib.dc, 3, 3, nullptr);
    // The second save captures the changed state, so popping it with -1 must leave the text colour
    // at 9,9,9.
    EXPECT_EQ(2, SaveDC(dib.dc));
    EXPECT_TRUE(RestoreDC(dib.dc, -1));
    EXPECT_EQ(RGB(9, 9, 9), GetTextColor(dib.dc));
    // Restoring to level 1 discards level 2 as well and brings back the defaults for everything
    // changed after the first save.
    EXPECT_TRUE(RestoreDC(dib.dc, level));
    EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dib.dc));
    EXPECT_EQ(R2_COPYPEN, GetROP2(dib.dc));
    POINT origin{};
    GetViewportOrgEx(dib.dc, &origin);
    EXPECT_EQ(0, origin.x);
    // The red brush selected after the save is gone; the white stock brush is the default.
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetCurrentObject(dib.dc, OBJ_BRUSH));
    // Without the clip the whole surface takes the brush.
    EXPECT_TRUE(PatBlt(dib.dc, 0, 0, 8, 8, BLACKNESS));
    // Pixel 7,7 lies outside the old 2x2 clip, so black there proves the clip was dropped.
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dib.dc, 7, 7));
    // Level 1 was used up by the restore above, so no saved level remains.
    EXPECT_FALSE(RestoreDC(dib.dc, 1));
    DeleteObject(red);
    DeleteObject(clip);
}

TEST(Context, ViewportOriginAndClipRectangleMoveAndLimitDrawing) {
    Dib dib(8, 8, 24);
    // With the origin at 2,1, logical 0,0 lands on device pixel 2,1.
    SetViewportOrgEx(dib.dc, 2, 1, nullptr);
    SetPixel(dib.dc, 0, 0, RGB(255, 0, 0));
    SetViewportOrgEx(dib.dc, 0, 0, nullptr);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dib.dc, 2, 1));
    // Right and bottom are exclusive, so the clip covers device pixels 4..5 by 4..5.
    EXPECT_EQ(SIMPLEREGION, IntersectClipRect(dib.dc, 4, 4, 6, 6));
    EXPECT_TRUE(PatBlt(dib.dc, 0, 0, 8, 8, WHITENESS));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 4 && x < 6 && y >= 4 && y < 6;
            // Expected pixel: white inside the clip, red at 2,1 from the SetPixel, black
            // everywhere else.
            EXPECT_EQ(inside || (x == 2 && y == 1) ? (inside ? RGB(255, 255, 255) : RGB(255, 0, 0))
                                                   : RGB(0, 0, 0),
                      GetPixel(dib.dc, x, y))
                << x << "," << y;
        }
    }
    // The current 4..6 clip meets 0..1 nowhere, so the result is empty.
    EXPECT_EQ(NULLREGION, IntersectClipRect(dib.dc, 0, 0, 1, 1));
}

TEST(Context, ClipRegionsAreInDeviceUnits) {
    Dib dib(8, 8, 24);
    HRGN clip = CreateRectRgn(0, 0, 2, 2);
    SetViewportOrgEx(dib.dc, 4, 4, nullptr);
    // The region 0,0..2,2 is taken in device units and is not shifted by the 4,4 origin.
    SelectClipRgn(dib.dc, clip);
    // Logical -4,-4 maps to device 0,0, so the fill covers the whole surface before clipping.
    EXPECT_TRUE(PatBlt(dib.dc, -4, -4, 8, 8, WHITENESS));
    SetViewportOrgEx(dib.dc, 0, 0, nullptr);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dib.dc, 1, 1));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dib.dc, 2, 2));
    // 5,5 would be white if the clip had followed the origin to 4..6.
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dib.dc, 5, 5));
    DeleteObject(clip);
}

TEST(Context, ObjectsDescribeThemselves) {
    Dib dib(10, 6, 8, false);
    DIBSECTION ds{};
    // A DIB section answers with a full DIBSECTION when the buffer is that size.
    ASSERT_EQ(static_cast<int>(sizeof ds), GetObject(dib.bitmap, sizeof ds, &ds));
    EXPECT_EQ(10, ds.dsBm.bmWidth);
    // Ten 8-bit pixels round up to the next four-byte row stride, 12.
    EXPECT_EQ(12, ds.dsBm.bmWidthBytes);
    EXPECT_EQ(8, ds.dsBm.bmBitsPixel);
    EXPECT_EQ(dib.bits, ds.dsBm.bmBits);
    // The Dib was made bottom-up, so the height comes back positive.
    EXPECT_EQ(6, ds.dsBmih.biHeight);
    HBITMAP like = CreateCompatibleBitmap(dib.dc, 3, 2);
    BITMAP bm{};
    ASSERT_GT(GetObject(like, sizeof bm, &bm), 0);
    // A compatible bitmap takes the 8-bit depth of the bitmap selected in the context.
    EXPECT_EQ(8, bm.bmBitsPixel);
    EXPECT_EQ(3, bm.bmWidth);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(4, 5, 6));
    LOGPEN lp{};
    ASSERT_EQ(static_cast<int>(sizeof lp), GetObject(pen, sizeof lp, &lp));
    EXPECT_EQ(static_cast<UINT>(PS_DOT), lp.lopnStyle);
    EXPECT_EQ(RGB(4, 5, 6), lp.lopnColor);
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(like));
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(reinterpret_cast<HGDIOBJ>(dib.dc)));
    DeleteObject(like);
    DeleteObject(pen);
}

TEST(Context, PaletteIndicesNameTheSelectedLogicalPalette) {
    Dib dib(2, 1, 24);
    // With no palette chosen, index 13 of the default palette resolves to pure red on this 24-bit
    // surface.
    EXPECT_TRUE(SetPixel(dib.dc, 0, 0, PALETTEINDEX(13)) != CLR_INVALID);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dib.dc, 0, 0));
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = 2;
    log->palPalEntry[0] = PALETTEENTRY{10, 20, 30, 0};
    log->palPalEntry[1] = PALETTEENTRY{40, 50, 60, 0};
    HPALETTE palette = CreatePalette(log);
    ASSERT_NE(nullptr, palette);
    HPALETTE old = SelectPalette(dib.dc, palette, FALSE);
    EXPECT_NE(nullptr, old);
    EXPECT_NE(GDI_ERROR, RealizePalette(dib.dc));
    SetPixel(dib.dc, 1, 0, PALETTEINDEX(1));
    // After selecting and realising the two-entry palette, index 1 names its second entry.
    EXPECT_EQ(RGB(40, 50, 60), GetPixel(dib.dc, 1, 0));
    // The old palette goes back before the new one is deleted, so no context holds it.
    SelectPalette(dib.dc, old, FALSE);
    DeleteObject(palette);
}

TEST(Context, ColourTablesCanBeReadAndChanged) {
    Dib dib(4, 1, 4);
    RGBQUAD table[16];
    // The default table is a grey ramp, i*255/15, so entry 15 is 255.
    EXPECT_EQ(16u, GetDIBColorTable(dib.dc, 0, 16, table));
    EXPECT_EQ(255, table[15].rgbRed);
    const RGBQUAD red{0, 0, 255, 0};
    // Only entry 15 exists from index 15 on, so one of the four entries is written.
    EXPECT_EQ(1u, SetDIBColorTable(dib.dc, 15, 4, &red));
    // A start of 16 is past the table, so nothing is written.
    EXPECT_EQ(0u, SetDIBColorTable(dib.dc, 16, 1, &red));
    // In 4-bit rows the high nibble is the first pixel, so pixel 0 now uses entry 15, which is
    // red.
    dib.bits[0] = 0xF0;
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dib.dc, 0, 0));
    Dib rgb(2, 1, 24);
    // A 24-bit surface has no colour table to change.
    EXPECT_EQ(0u, SetDIBColorTable(rgb.dc, 0, 1, &red));
}

TEST(Regions, QueriesCombineAndMove) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode;
        int type;
        RECT box;
        POINT in, out;
    };
    // a is 0..10 and b is 5..15 on both axes; each case gives the result type, bounding box and
    // one point inside and one outside.
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {5, 5}, {4, 4}},
        {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {14, 14}, {14, 0}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {0, 0}, {7, 7}},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {9, 0}, {9, 9}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(c.type, CombineRgn(r, a, b, c.mode));
        RECT box{};
        EXPECT_EQ(c.type, GetRgnBox(r, &box));
        EXPECT_EQ(c.box.left, box.left);
        EXPECT_EQ(c.box.bottom, box.bottom);
        EXPECT_TRUE(PtInRegion(r, c.in.x, c.in.y));
        EXPECT_FALSE(PtInRegion(r, c.out.x, c.out.y));
    }
    // A region minus itself leaves nothing.
    EXPECT_EQ(NULLREGION, CombineRgn(r, a, a, RGN_DIFF));
    EXPECT_EQ(SIMPLEREGION, OffsetRgn(b, -5, -5));
    // Shifting b by -5,-5 gives 0..10, the same rectangle as a.
    EXPECT_TRUE(EqualRgn(a, b));
    // Mode 9 is not a combine mode.
    EXPECT_EQ(ERROR, CombineRgn(r, a, b, 9));
    for (HRGN h : {a, b, r}) {
        DeleteObject(h);
    }
}

// Every combination agrees, point by point, with the same operation on membership.
TEST(Regions, CombinationsAgreeWithMembership) {
    HRGN ring = CreateEllipticRgn(0, 0, 40, 30);
    HRGN hole = CreateEllipticRgn(10, 8, 30, 22);
    HRGN a = CreateRectRgn(0, 0, 0, 0);
    // a becomes an elliptic ring: the outer ellipse with the inner one cut out.
    CombineRgn(a, ring, hole, RGN_DIFF);
    HRGN b = CreateEllipticRgn(20, 5, 55, 45);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // The modes RGN_AND to RGN_COPY are consecutive, and the last one, RGN_COPY, yields a alone.
    for (int mode = RGN_AND; mode <= RGN_COPY; ++mode) {
        CombineRgn(r, a, b, mode);
        // The scan starts at -2 and runs past b's right and bottom edges, so points outside every
        // region are checked too.
        for (int y = -2; y < 48; ++y) {
            for (int x = -2; x < 58; ++x) {
                const bool inA = PtInRegion(a, x, y), inB = PtInRegion(b, x, y);
                const bool want = mode == RGN_AND    ? inA && inB
                                  : mode == RGN_OR   ? inA || inB
                                  : mode == RGN_XOR  ? inA != inB
                                  : mode == RGN_DIFF ? inA && !inB
                                                     : inA;
                ASSERT_EQ(want, static_cast<bool>(PtInRegion(r, x, y)))
                    << "mode " << mode << " at " << x << "," << y;
            }
        }
    }
    for (HRGN h : {ring, hole, a, b, r}) {
        DeleteObject(h);
    }
}

TEST(Regions, FrameRectOutlinesTheInsideOfItsRectangle) {
    Dib dib(6, 6, 8);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    const RECT r{1, 1, 5, 4};
    // The frame is one pixel wide along the inside of the exclusive rectangle, columns 1..4 and
    // rows 1..3.
    EXPECT_EQ(1, FrameRect(dib.dc, &r, brush));
    std::string picture;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            picture += GetPixel(dib.dc, x, y) == RGB(255, 255, 255) ? '#' : '.';
        }
        picture += '\n';
    }
    EXPECT_EQ("......\n"
              ".####.\n"
              ".#..#.\n"
              ".####.\n"
              "......\n"
              "......\n",
              picture);
    DeleteObject(brush);
}

} // namespace
