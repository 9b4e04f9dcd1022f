/*
 * Tests the bitmap record calls (allocation, rows, colour tables, fills, regions, device contexts,
 * depth and size changes and view perspective) by driving them through toolkit_support::Record and
 * reading pixels back with valueAt and colourAt. Each test builds its own records, most through
 * allocate(), and works its expected values out from the pixels and colours it wrote itself.
 */
#include "platform/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using toolkit_support::colourAt;
using toolkit_support::Record;
using toolkit_support::valueAt;

namespace {

// Region transform that leaves coordinates unchanged, as the round trip in
// RegionsGoOutAndComeBackThroughTheTransform relies on.
constexpr RGNXFORM identity{TOP_LEFT, 1, 1, 1, 1, 0, 0};

// Builds an RGBQUAD from red, green, blue; the struct's members run blue, green, red, reserved.
RGBQUAD quad(int r, int g, int b) {
    return RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
}

void allocate(Record& r, int w, int h, int bpp, const RGBQUAD* palette = nullptr) {
    // A failing ASSERT_EQ in a void helper leaves only the helper; the calling test keeps running.
    ASSERT_EQ(AllocateBitmap(&r, BITMAPHANDLE_SIZE, TYPE_CONV, w, h, bpp, ORDER_BGR, palette,
                             TOP_LEFT, nullptr, 0),
              SUCCESS);
}

TEST(Record, AllocateFillsTheMembersAndRefusesBadArguments) {
    Record r;
    allocate(r, 5, 3, 24);
    EXPECT_EQ(r->Allocated, 1u);
    EXPECT_EQ(r->Width, 5);
    EXPECT_EQ(r->Height, 3);
    EXPECT_EQ(r->BitsPerPixel, 24);
    // Rows are padded to 4 bytes: 5 pixels x 3 bytes = 15, so 16.
    EXPECT_EQ(r->BytesPerLine, 16);
    EXPECT_EQ(r->ViewPerspective, TOP_LEFT);
    Record uncleared;
    ASSERT_EQ(AllocateBitmap(&uncleared, BITMAPHANDLE_SIZE, TYPE_CONV | TYPE_UNCLEARED, 5, 3, 8,
                             ORDER_BGR, nullptr, TOP_LEFT, nullptr, 0),
              SUCCESS);
    // The uncleared flag does not show up in AllocationKind.
    EXPECT_EQ(uncleared->AllocationKind, TYPE_CONV);
    Record bad;
    // A structure size other than BITMAPHANDLE_SIZE is refused.
    EXPECT_LT(
        AllocateBitmap(&bad, 100, TYPE_CONV, 5, 3, 24, ORDER_BGR, nullptr, TOP_LEFT, nullptr, 0),
        0);
    // A width of 0 is refused.
    EXPECT_LT(AllocateBitmap(&bad, BITMAPHANDLE_SIZE, TYPE_CONV, 0, 3, 24, ORDER_BGR, nullptr,
                             TOP_LEFT, nullptr, 0),
              0);
    // 7 bits per pixel is not an accepted depth.
    EXPECT_LT(AllocateBitmap(&bad, BITMAPHANDLE_SIZE, TYPE_CONV, 5, 3, 7, ORDER_BGR, nullptr,
                             TOP_LEFT, nullptr, 0),
              0);
    // Failed calls leave the record unallocated.
    EXPECT_EQ(bad->Allocated, 0u);
    EXPECT_EQ(InitBitmap(&bad, BITMAPHANDLE_SIZE, 10, 4, 4), SUCCESS);
    // 10 pixels x 4 bits = 40 bits, 5 bytes, padded to 8; InitBitmap fills in the members without
    // allocating.
    EXPECT_EQ(bad->BytesPerLine, 8);
    EXPECT_EQ(bad->Allocated, 0u);
    // Filling needs pixel storage, which InitBitmap does not provide.
    EXPECT_EQ(FillBitmap(&bad, 0), FAILURE);
}

TEST(Record, ChangeCountGrowsWithEveryWayToChangeThePixels) {
    Record r;
    // An unallocated record reports 0; allocation itself counts as a change.
    EXPECT_EQ(platform::toolkit::changeCount(&r), 0u);
    allocate(r, 4, 4, 8);
    BYTE row[4] = {1, 2, 3, 4};
    std::uint64_t last = platform::toolkit::changeCount(&r);
    EXPECT_NE(last, 0u);
    // True when the count moved since the previous check, and makes the current count the new
    // baseline.
    const auto grew = [&] {
        const std::uint64_t now = platform::toolkit::changeCount(&r);
        const bool more = now > last;
        last = now;
        return more;
    };
    // A 4-pixel 8-bit row fills exactly the 4 bytes of one line.
    GetBitmapRow(&r, row, 1, sizeof row);
    GetBitmapColors(&r, 0, 1, nullptr);
    EXPECT_FALSE(grew()) << "reading changes nothing";
    PutBitmapRow(&r, row, 1, sizeof row);
    EXPECT_TRUE(grew());
    FillBitmap(&r, 0x01000000);
    EXPECT_TRUE(grew());
    FlipBitmap(&r);
    EXPECT_TRUE(grew());
    // Creating a DC on the record counts as a change, since the DC can draw into it.
    HDC dc = CreateDCOnBitmap(&r);
    EXPECT_TRUE(grew());
    DeleteDCOnBitmap(dc);
    // Handing out the row block counts as a change too.
    ASSERT_NE(platform::toolkit::rowBlock(&r), nullptr);
    EXPECT_TRUE(grew());
}

TEST(Record, RowsFlipAndPaletteRoundTrip) {
    Record r;
    allocate(r, 3, 4, 8);
    for (int y = 0; y < 4; ++y) {
        // 3 pixels at 8 bits pad to a 4-byte line; the first byte, y, tags the row.
        const std::uint8_t row[4] = {static_cast<std::uint8_t>(y), 1, 2, 0};
        EXPECT_EQ(PutBitmapRow(&r, row, y, 4), 4);
    }
    // Row 4 is past the last row of a 4-row record.
    EXPECT_LT(PutBitmapRow(&r, "x", 4, 1), 0);
    EXPECT_EQ(FlipBitmap(&r), SUCCESS);
    // After the flip, row 0 holds the row written as 3, and row 3 the row written as 0.
    EXPECT_EQ(valueAt(r.h, 0, 0), 3u);
    EXPECT_EQ(valueAt(r.h, 0, 3), 0u);
    const RGBQUAD entries[2] = {quad(1, 2, 3), quad(4, 5, 6)};
    // Writes table entries 10 and 11.
    EXPECT_EQ(PutBitmapColors(&r, 10, 2, entries), SUCCESS);
    RGBQUAD back[256] = {};
    EXPECT_EQ(GetBitmapColors(&r, 10, 2, back), 2);
    EXPECT_EQ(back[1].rgbRed, 4);
    // Starting at index 255, only one entry exists before the table ends, so 1 is returned.
    EXPECT_EQ(GetBitmapColors(&r, 255, 5, back), 1);
}

TEST(Record, FillReadsColourWordsAgainstTheRecordsOwnTable) {
    RGBQUAD table[256] = {};
    table[3] = quad(200, 10, 10);
    table[7] = quad(10, 200, 10);
    table[255] = quad(255, 255, 255);
    // Each colour word and the index FillBitmap must store for it in an 8-bit record using the
    // table above.
    struct Case {
        COLORREF colour;
        std::uint32_t index;
    } cases[] = {
        {0x01000003, 3},                   // palette index
        {0x010000FF, 255},                 // the masks' background
        {0x02000000 | RGB(12, 190, 8), 7}, // palette-relative: nearest entry
        {RGB(190, 20, 0), 3},              // plain colour: nearest entry
    };
    for (const Case& c : cases) {
        Record r;
        // Each case gets a fresh record holding its own copy of the table.
        allocate(r, 4, 2, 8, table);
        EXPECT_EQ(FillBitmap(&r, c.colour), SUCCESS);
        // (3, 1) is the last pixel of the 4 x 2 record, so the fill reached the end.
        EXPECT_EQ(valueAt(r.h, 3, 1), c.index) << std::hex << c.colour;
    }
    Record direct;
    allocate(direct, 4, 2, 24);
    FillBitmap(&direct, RGB(1, 2, 3));
    // A 24-bit record stores the RGB value directly.
    EXPECT_EQ(colourAt(direct.h, 2, 1), (fixtures::Colour{1, 2, 3}));
}

TEST(Record, FillStaysInsideTheRegionAndAnEmptyRegionFillsNothing) {
    Record r;
    allocate(r, 6, 6, 8);
    // Left, top, right, bottom with right and bottom exclusive: columns 1-2, rows 2-3, 4 pixels.
    const RECT rect{1, 2, 3, 4};
    ASSERT_EQ(SetBitmapRgnRect(&r, &identity, &rect, RGN_SET), SUCCESS);
    FillBitmap(&r, 0x01000009);
    int filled = 0;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            filled += valueAt(r.h, x, y) == 9;
        }
    }
    // Exactly the 2 x 2 region was filled, no pixel beyond it.
    EXPECT_EQ(filled, 4);
    EXPECT_EQ(valueAt(r.h, 2, 3), 9u);
    const RECT outside{10, 10, 20, 20};
    // A region lying wholly outside the 6 x 6 image still counts as a region, but covers no pixel.
    SetBitmapRgnRect(&r, &identity, &outside, RGN_SET);
    EXPECT_TRUE(BitmapHasRgn(&r));
    FillBitmap(&r, 0x01000005);
    // Nothing was filled, so the pixels keep the 0 they were allocated with.
    EXPECT_EQ(valueAt(r.h, 0, 0), 0u);
}

TEST(Record, RegionsGoOutAndComeBackThroughTheTransform) {
    Record r;
    allocate(r, 20, 20, 1);
    const RECT rect{2, 4, 6, 8};
    SetBitmapRgnRect(&r, &identity, &rect, RGN_SET);
    // By the expected box below, this transform maps x to 2x + 10 and y to 2y.
    const RGNXFORM doubled{TOP_LEFT, 2, 1, 2, 1, 10, 0};
    HRGN out = nullptr;
    ASSERT_EQ(GetBitmapRgnHandle(&r, &doubled, &out), SUCCESS);
    RECT box{};
    GetRgnBox(out, &box);
    // Left 2 * 2 + 10 = 14, top 4 * 2 = 8, right 6 * 2 + 10 = 22, bottom 8 * 2 = 16.
    EXPECT_EQ(box.left, 14);
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.right, 22);
    EXPECT_EQ(box.bottom, 16);
    FreeBitmapRgn(&r);
    EXPECT_FALSE(BitmapHasRgn(&r));
    // Setting through the same transform maps the region back, giving the original rectangle under
    // the identity.
    ASSERT_EQ(SetBitmapRgnHandle(&r, &doubled, out, RGN_SET), SUCCESS);
    HRGN back = nullptr;
    GetBitmapRgnHandle(&r, &identity, &back);
    HRGN expected = CreateRectRgn(2, 4, 6, 8);
    EXPECT_TRUE(EqualRgn(back, expected));
    // The three handles belong to the test and are deleted here.
    for (HRGN h : {out, back, expected}) {
        DeleteObject(h);
    }
}

TEST(Record, DeviceContextDrawsStraightIntoThePixelBlock) {
    RGBQUAD table[256] = {};
    table[1] = quad(255, 0, 0);
    Record r;
    allocate(r, 8, 8, 8, table);
    HDC dc = CreateDCOnBitmap(&r);
    ASSERT_NE(dc, nullptr);
    // Pure red is table entry 1, so the DC stores index 1.
    SetPixel(dc, 2, 3, RGB(255, 0, 0));
    EXPECT_EQ(valueAt(r.h, 2, 3), 1u);
    const std::uint8_t row[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    PutBitmapRow(&r, row, 6, 8);
    // A row written with PutBitmapRow shows through the DC, so both work on the same pixels.
    EXPECT_EQ(GetPixel(dc, 5, 6), RGB(255, 0, 0));
    EXPECT_TRUE(DeleteDCOnBitmap(dc));
    // A null record gets no DC.
    EXPECT_EQ(CreateDCOnBitmap(nullptr), nullptr);
}

TEST(Record, PaintPaletteAndOutline) {
    RGBQUAD table[256] = {};
    table[4] = quad(9, 8, 7);
    Record r;
    allocate(r, 10, 10, 8, table);
    // Only checks that a palette is produced for the record.
    HPALETTE palette = CreatePaintPalette(nullptr, &r);
    ASSERT_NE(palette, nullptr);
    DeleteObject(palette);
    const RECT rect{2, 2, 8, 8};
    SetBitmapRgnRect(&r, &identity, &rect, RGN_SET);
    Record canvas;
    allocate(canvas, 10, 10, 24);
    FillBitmap(&canvas, RGB(0, 0, 255));
    HDC dc = CreateDCOnBitmap(&canvas);
    // Patterns run 0 to 7; 8 is rejected.
    EXPECT_EQ(FrameBitmapRgn(dc, &r, &identity, 8), ERROR_INVALID_ARGUMENT);
    std::vector<COLORREF> previous;
    for (UINT pattern = 0; pattern < 8; ++pattern) {
        // The outline is drawn on the blue 24-bit canvas from the region of the 8-bit record r.
        ASSERT_EQ(FrameBitmapRgn(dc, &r, &identity, pattern), SUCCESS);
        EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 255)) << "interior untouched";
        EXPECT_EQ(GetPixel(dc, 1, 2), RGB(0, 0, 255)) << "outside untouched";
        // (4, 2) lies on the top edge of the region {2, 2, 8, 8}.
        previous.push_back(GetPixel(dc, 4, 2));
    }
    // The ants crawl: the same edge pixel is dark for half of the patterns.
    EXPECT_EQ(std::count(previous.begin(), previous.end(), RGB(0, 0, 0)), 4);
    DeleteDCOnBitmap(dc);
}

TEST(Record, DepthChanges) {
    RGBQUAD table[256] = {};
    for (int i = 0; i < 256; ++i) {
        // Entry i is (i, 255 - i, i / 2), so all 256 entries differ.
        table[i] = quad(i, 255 - i, i / 2);
    }
    // An 8-bit image given its own table keeps every index, even beyond the colour count.
    Record own;
    allocate(own, 16, 16, 8, table);
    for (int y = 0; y < 16; ++y) {
        std::uint8_t row[16];
        for (int x = 0; x < 16; ++x) {
            // Each of the 256 pixels holds its own index, 0 to 255.
            row[x] = static_cast<std::uint8_t>(y * 16 + x);
        }
        PutBitmapRow(&own, row, y, 16);
    }
    ASSERT_EQ(ChangeBitmapDepth(&own, &own, BITMAPHANDLE_SIZE, 8, CRF_TO_PALETTE, table, nullptr,
                                250, 0, 0),
              SUCCESS);
    for (int i = 0; i < 256; ++i) {
        // All 256 indices survive although the call asked for 250 colours.
        ASSERT_EQ(valueAt(own.h, i % 16, i / 16), static_cast<std::uint32_t>(i));
    }
    // To 24 bits from a table image, and back to 8 with the exact colours when few enough.
    ASSERT_EQ(
        ChangeBitmapDepth(&own, &own, BITMAPHANDLE_SIZE, 24, CRF_TO_RGB, nullptr, nullptr, 0, 0, 0),
        SUCCESS);
    // Pixel (5, 1) held index 21, whose entry is (21, 234, 10).
    EXPECT_EQ(colourAt(own.h, 5, 1), (fixtures::Colour{21, 234, 10}));
    ASSERT_EQ(ChangeBitmapDepth(&own, &own, BITMAPHANDLE_SIZE, 8, CRF_TO_PALETTE, nullptr, nullptr,
                                0, 0, 0),
              SUCCESS);
    // The 256 distinct colours fit in 8 bits, so every 17th index is checked for an exact match.
    for (int i = 0; i < 256; i += 17) {
        EXPECT_EQ(
            colourAt(own.h, i % 16, i / 16),
            (fixtures::Colour{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                              static_cast<std::uint8_t>(i / 2)}));
    }
    // Many colours reduced to 16: every pixel lands near its colour.
    Record rich;
    allocate(rich, 64, 64, 24);
    for (int y = 0; y < 64; ++y) {
        std::uint8_t row[64 * 3];
        for (int x = 0; x < 64; ++x) {
            // With ORDER_BGR the first byte is blue, so blue follows x * 4, green follows y * 4
            // and red stays 128.
            row[3 * x] = static_cast<std::uint8_t>(x * 4);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 4);
            row[3 * x + 2] = 128;
        }
        PutBitmapRow(&rich, row, y, sizeof row);
    }
    ASSERT_EQ(ChangeBitmapDepth(&rich, &rich, BITMAPHANDLE_SIZE, 4, CRF_TO_PALETTE, nullptr,
                                nullptr, 16, 0, 0),
              SUCCESS);
    EXPECT_EQ(rich->BitsPerPixel, 4);
    for (int y = 0; y < 64; y += 9) {
        for (int x = 0; x < 64; x += 9) {
            const fixtures::Colour c = colourAt(rich.h, x, y);
            // Within 40 of the original after reduction to a 16-entry table.
            EXPECT_NEAR(c.b, x * 4, 40);
            EXPECT_NEAR(c.g, y * 4, 40);
        }
    }
    // 24 bits cannot be combined with CRF_TO_PALETTE.
    EXPECT_LT(ChangeBitmapDepth(&rich, &rich, BITMAPHANDLE_SIZE, 24, CRF_TO_PALETTE, nullptr,
                                nullptr, 0, 0, 0),
              0);
}

TEST(Record, ResizeSampledAndSmooth) {
    Record r;
    allocate(r, 4, 2, 24);
    for (int y = 0; y < 2; ++y) {
        // Grey pixels 0, 100, 200, 40, in byte triples.
        const std::uint8_t row[12] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40};
        PutBitmapRow(&r, row, y, 12);
    }
    // A second record with the same pixels, so each resize mode starts from the same image.
    Record sampled;
    allocate(sampled, 4, 2, 24);
    const std::uint8_t same[12] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40};
    for (int y = 0; y < 2; ++y) {
        PutBitmapRow(&sampled, same, y, 12);
    }
    ASSERT_EQ(SizeBitmap(&sampled, 2, 1, SIZE_NORMAL), SUCCESS);
    // 0xC8 is 200: plain sampling keeps the third source pixel for output pixel 1.
    EXPECT_EQ(valueAt(sampled.h, 1, 0), 0xC8C8C8u);
    ASSERT_EQ(SizeBitmap(&r, 2, 1, SIZE_RESAMPLE), SUCCESS);
    // Output pixel 0 covers source pixels 0 and 1: (0 + 100) / 2 = 50 = 0x32.
    EXPECT_EQ(valueAt(r.h, 0, 0), 0x323232u) << "area average of 0 and 100";
    EXPECT_EQ(valueAt(r.h, 1, 0), 0x787878u) << "area average of 200 and 40";
    ASSERT_EQ(SizeBitmap(&r, 4, 1, SIZE_RESAMPLE), SUCCESS);
    EXPECT_EQ(valueAt(r.h, 0, 0), 0x323232u);
    // Growing 50, 120 to four pixels: 0.75 * 50 + 0.25 * 120 = 67.5, stored as 68 = 0x44.
    EXPECT_EQ(valueAt(r.h, 1, 0), 0x444444u) << "bilinear: 3/4 of 50 and 1/4 of 120";
    // A width of 0 is refused.
    EXPECT_LT(SizeBitmap(&r, 0, 1, SIZE_NORMAL), 0);
}

TEST(Record, ViewPerspectiveTurnsBottomUpRecordsTopDown) {
    Record r;
    ASSERT_EQ(AllocateBitmap(&r, BITMAPHANDLE_SIZE, TYPE_CONV, 1, 3, 8, ORDER_BGR, nullptr,
                             BOTTOM_LEFT, nullptr, 0),
              SUCCESS);
    for (int y = 0; y < 3; ++y) {
        // A 1-pixel 8-bit row pads to 4 bytes; the first byte tags the row.
        const std::uint8_t row[4] = {static_cast<std::uint8_t>(y)};
        PutBitmapRow(&r, row, y, 4);
    }
    ASSERT_EQ(ChangeBitmapViewPerspective(nullptr, &r, BITMAPHANDLE_SIZE, TOP_LEFT), SUCCESS);
    EXPECT_EQ(r->ViewPerspective, TOP_LEFT);
    // After the change, the row written as y = 2 is row 0 as valueAt reads it.
    EXPECT_EQ(valueAt(r.h, 0, 0), 2u);
}

} // namespace
