/*
 * Checks how a tiled union image combines pixels drawn into it from a memory bitmap or from
 * another union under raster operations. One-row helpers set chosen values at a given column and
 * read them back through toolkit_support::rowValue, so each case compares short vectors. The tests
 * cover the depth and operation pairs each path accepts, clipping, drawing with the source's
 * device context held or free, whole-tile transfers at equal positions, and a transfer that
 * overlaps itself.
 */
#include "imaging/UnionFixture.h"
#include "platform/toolkit/ToolkitTestSupport.h"

#include <cstring>

namespace {

using Pixels = std::vector<std::uint32_t>;

// Sets a pixel value: a bit, a palette index, or 0xRRGGBB.
void setPixel(BYTE* row, int bits, int x, std::uint32_t v) {
    // Pixels pack most significant first. At 1 bit, column 3 clears mask 0x80 >> 3 = 0x10 and ORs
    // in v << 4, and at 4 bits even columns take the high nibble. v is ORed in unmasked, so it
    // must already fit the field. Other depths take three bytes, low byte of v first.
    switch (bits) {
    case 1:
        row[x / 8] = static_cast<BYTE>((row[x / 8] & ~(0x80 >> (x % 8))) | (v << (7 - x % 8)));
        break;
    case 4:
        row[x / 2] =
            static_cast<BYTE>(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | v << 4);
        break;
    case 8:
        row[x] = static_cast<BYTE>(v);
        break;
    default:
        row[3 * x] = static_cast<BYTE>(v);
        row[3 * x + 1] = static_cast<BYTE>(v >> 8);
        row[3 * x + 2] = static_cast<BYTE>(v >> 16);
        break;
    }
}

// Grey entries: index i is (i, i, i), so its colour averages i.
const RGBQUAD* greys() {
    // The static table is refilled with the same values on each call, and its address outlives the
    // call, so Create can be handed it.
    static RGBQUAD table[256];
    for (int i = 0; i < 256; ++i) {
        table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
    return table;
}

// A one-row union holding `pixels` from column `at`, the other columns 0.
void makeUnion(TUnionBitmap& image, int bits, int width, int at, const Pixels& pixels) {
    // Only 8-bit images get the grey palette, so index 0x3C converts to 0x3C3C3C; other depths
    // pass no table.
    ASSERT_TRUE(image.Create(width, 1, bits, bits == 8 ? greys() : nullptr));
    ASSERT_TRUE(image.BeginRowAccess());
    // Clearing the whole stride, padding included, leaves every column outside pixels at 0, which
    // the guard-column checks depend on.
    std::memset(image.RowBits, 0, static_cast<std::size_t>(image.BytesPerLine));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        setPixel(image.RowBits, bits, at + static_cast<int>(i), pixels[i]);
    }
    image.PutRow(0);
    image.EndRowAccess();
}

// Decodes count values from column at, at the image's own depth. EXPECT_TRUE is used because
// gtest's ASSERT macros need a void function.
Pixels unionPixels(TUnionBitmap& image, int at, int count) {
    Pixels out;
    EXPECT_TRUE(image.BeginRowAccess());
    const BYTE* row = image.GetRow(0);
    for (int i = 0; i < count; ++i) {
        out.push_back(toolkit_support::rowValue(row, image.BitsPerPixel, at + i));
    }
    image.EndRowAccess();
    return out;
}

// Unlike makeUnion, the bitmap is exactly as wide as pixels, and the zero-filled buffer is sized
// from the handle's BytesPerLine.
void makeBitmap(TCorvaneBitmap& bitmap, int bits, const Pixels& pixels) {
    ASSERT_TRUE(
        bitmap.Create(static_cast<int>(pixels.size()), 1, bits, bits == 8 ? greys() : nullptr));
    std::vector<BYTE> row(static_cast<std::size_t>(bitmap.GetBitmapHandle()->BytesPerLine));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        setPixel(row.data(), bits, static_cast<int>(i), pixels[i]);
    }
    bitmap.PutRows(row.data(), static_cast<int>(row.size()), false);
}

// In the table below, both row paths leave the destination unchanged with this operation, while
// BltUnion at equal positions applies it.
constexpr DWORD srcErase = 0x440328; // source AND NOT destination

class CvunionBlitTest : public UnionTest {};

// One case: the path, both depths, the operation, four destination values, four source values and
// the four expected results.
struct RowCase {
    bool fromUnion; // BltUnion at unequal positions, else DrawBitmapRows
    int destBits, srcBits;
    DWORD op;
    Pixels dest, src, expected;
};

TEST_F(CvunionBlitTest, RowTransfersCombineByTheirTables) {
    // Worked 8-bit cell: 0x0F with 0x3C gives 0x33 by XOR, 0x0C by AND, 0x3F by OR and 0xC3 by
    // inverting the source. A palette-less 1-bit source widens to 0xFFFFFF or 0, so XOR with
    // 0x123456 gives 0xEDCBA9.
    const Pixels bits{1, 0, 1, 0};
    const Pixels ones{1, 1, 0, 0};
    const Pixels rgb(4, 0x123456);
    const Pixels f8(4, 0x0F);
    const Pixels f24(4, 0x0F0F0F);
    const Pixels s8(4, 0x3C);
    const Pixels s24(4, 0x3C3C3C);
    auto same = [](std::uint32_t v) {
        return Pixels(4, v);
    };
    // Cases whose expected values equal the destination are pairs the call accepts but writes
    // nothing for, such as 8 bits into 4. Going from 8 bits into 1, a bitmap maps 127 to 0 and 128
    // to 1, but a union maps 253 to 0 and 254 to 1.
    const RowCase cases[] = {
        // From a memory bitmap: every cell of its table.
        {false, 1, 1, SRCCOPY, ones, bits, {1, 0, 1, 0}},
        {false, 1, 1, NOTSRCCOPY, ones, bits, {0, 1, 0, 1}},
        {false, 1, 1, SRCINVERT, ones, bits, {0, 1, 1, 0}},
        {false, 1, 1, SRCAND, ones, bits, {1, 0, 0, 0}},
        {false, 1, 1, SRCPAINT, ones, bits, {1, 1, 1, 0}},
        {false, 8, 8, SRCCOPY, f8, s8, same(0x3C)},
        {false, 8, 8, NOTSRCCOPY, f8, s8, same(0xC3)},
        {false, 8, 8, SRCINVERT, f8, s8, same(0x33)},
        {false, 8, 8, SRCAND, f8, s8, same(0x0C)},
        {false, 8, 8, SRCPAINT, f8, s8, same(0x3F)},
        {false, 24, 24, SRCINVERT, f24, s24, same(0x333333)},
        {false, 24, 24, SRCAND, f24, s24, same(0x0C0C0C)},
        {false, 24, 8, SRCCOPY, f24, s8, same(0x3C3C3C)},
        {false, 24, 8, NOTSRCCOPY, f24, s8, same(0xC3C3C3)},
        {false, 24, 8, SRCPAINT, f24, s8, same(0x3F3F3F)},
        {false, 24, 1, SRCCOPY, rgb, bits, {0xFFFFFF, 0, 0xFFFFFF, 0}},
        {false, 24, 1, NOTSRCCOPY, rgb, bits, {0, 0xFFFFFF, 0, 0xFFFFFF}},
        {false, 24, 1, SRCINVERT, rgb, bits, {0xEDCBA9, 0x123456, 0xEDCBA9, 0x123456}},
        {false, 24, 1, SRCAND, rgb, bits, {0x123456, 0, 0x123456, 0}},
        {false, 24, 1, SRCPAINT, rgb, bits, rgb},
        {false, 1, 8, SRCAND, {1, 1, 1, 1}, {127, 128, 0, 255}, {0, 1, 0, 1}},
        {false, 1, 8, SRCCOPY, {1, 1, 0, 0}, {127, 128, 0, 255}, {1, 1, 0, 0}},
        {false, 8, 8, srcErase, f8, s8, f8},
        {false, 4, 8, SRCCOPY, {1, 2, 3, 4}, s8, {1, 2, 3, 4}},
        {false, 24, 4, SRCCOPY, rgb, {1, 2, 3, 4}, rgb},
        {false, 8, 24, SRCCOPY, f8, s24, f8},
        // From another union at unequal positions: only the cells of its own table.
        {true, 1, 1, SRCCOPY, ones, bits, {1, 0, 1, 0}},
        {true, 1, 1, SRCINVERT, ones, bits, ones},
        {true, 8, 8, SRCAND, f8, s8, same(0x0C)},
        {true, 8, 8, SRCINVERT, f8, s8, f8},
        {true, 24, 24, NOTSRCCOPY, f24, s24, same(0xC3C3C3)},
        {true, 24, 8, SRCCOPY, f24, s8, same(0x3C3C3C)},
        {true, 24, 8, SRCAND, f24, s8, f24},
        {true, 24, 1, SRCCOPY, rgb, bits, rgb},
        {true, 24, 1, SRCAND, rgb, bits, {0x123456, 0, 0x123456, 0}},
        {true, 24, 1, NOTSRCCOPY, rgb, bits, {0, 0xFFFFFF, 0, 0xFFFFFF}},
        {true, 1, 8, SRCAND, {1, 1, 1, 1}, {253, 254, 0, 255}, {0, 1, 0, 1}},
        {true, 4, 4, SRCCOPY, {1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fromUnion ? "union " : "bitmap ") << c.destBits
                                        << " <- " << c.srcBits << " op " << std::hex << c.op);
        TUnionBitmap dest;
        // The destination sits one column right of the source, with a guard column either side.
        makeUnion(dest, c.destBits, 6, 1, c.dest);
        if (c.fromUnion) {
            TUnionBitmap source;
            makeUnion(source, c.srcBits, 6, 0, c.src);
            // Source column 0 goes to destination column 1, so the union path runs at unequal
            // positions, which is what the table's second half tests.
            EXPECT_TRUE(dest.BltUnion(1, 0, 4, 1, source, 0, 0, c.op, nullptr));
        } else {
            TCorvaneBitmap source;
            makeBitmap(source, c.srcBits, c.src);
            EXPECT_TRUE(dest.DrawBitmapRows(1, 0, 4, 1, source, 0, 0, c.op));
        }
        EXPECT_EQ(unionPixels(dest, 1, 4), c.expected);
        // Columns 0 and 5 must stay 0. No write may spill past the four target columns, even into
        // a byte shared with them at 1 or 4 bits.
        EXPECT_EQ(unionPixels(dest, 0, 1), Pixels{0});
        EXPECT_EQ(unionPixels(dest, 5, 1), Pixels{0});
    }
}

TEST_F(CvunionBlitTest, RowDrawClipsToBothImages) {
    TCorvaneBitmap source;
    makeBitmap(source, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    TUnionBitmap dest;
    makeUnion(dest, 8, 10, 0, {});
    // Two columns fall left of the image: three are drawn, not five.
    EXPECT_TRUE(dest.DrawBitmapRows(-2, 0, 5, 1, source, 0, 0, SRCCOPY));
    // Source columns 0 and 1 drop out with the clipped destination columns, so the values 3, 4 and
    // 5 land at columns 0 to 2.
    EXPECT_EQ(unionPixels(dest, 0, 6), (Pixels{3, 4, 5, 0, 0, 0}));
    // At x 8 only columns 8 and 9 fit the 10-wide image, so only source values 1 and 2 are drawn.
    EXPECT_TRUE(dest.DrawBitmapRows(8, 0, 5, 1, source, 0, 0, SRCCOPY));
    EXPECT_EQ(unionPixels(dest, 6, 4), (Pixels{0, 0, 1, 2}));
    // A source origin of -1, or of 10 in the 10-wide source, makes the call fail rather than clip.
    EXPECT_FALSE(dest.DrawBitmapRows(0, 0, 5, 1, source, -1, 0, SRCCOPY));
    EXPECT_FALSE(dest.DrawBitmapRows(0, 0, 5, 1, source, 10, 0, SRCCOPY));
}

TEST_F(CvunionBlitTest, BitmapsDrawThroughTheirContextOrRowByRow) {
    TCorvaneBitmap source;
    ASSERT_TRUE(source.Create(100, 100, 24, nullptr));
    std::vector<BYTE> pixels(300 * 100);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = patternByte(static_cast<int>(i / 300), i % 300, 4);
    }
    source.PutRows(pixels.data(), 300, false);
    // Each run uses a fresh image. The second run holds the source's device context through GetDC
    // while drawing, and its output must match the first.
    for (bool busy : {false, true}) {
        TUnionBitmap image;
        ASSERT_TRUE(image.Create(1000, 1000, 24, nullptr));
        HDC held = busy ? source.GetDC() : nullptr;
        EXPECT_TRUE(image.DrawBitmap(430, 450, 100, 100, source, 0, 0, SRCCOPY));
        source.ReleaseDC(held);
        const auto rows = readRows(image);
        for (int y = 0; y < 100; ++y) {
            ASSERT_EQ(rows[450 + y].substr(430 * 3, 300),
                      std::string(reinterpret_cast<const char*>(&pixels[300 * y]), 300))
                << busy << " " << y;
        }
        // Row 449, just above the square, must be 0xFF for all 1000 pixels, so untouched areas
        // keep the new image's fill.
        EXPECT_EQ(rows[449], std::string(3000, '\xFF'));
        // These flags put the square, x 430 to 529 and y 450 to 549, in tiles 0, 1, 3 and 4 of a
        // three-per-row grid; the other five tiles stay blank.
        for (int index : {0, 1, 3, 4}) {
            EXPECT_EQ(image.TileStates[0][index].Blank, 0) << index;
        }
        for (int index : {2, 5, 6, 7, 8}) {
            EXPECT_EQ(image.TileStates[0][index].Blank, 1) << index;
        }
    }
}

TEST_F(CvunionBlitTest, EqualPositionsBlitWholeTilesWithAnyOperation) {
    TUnionBitmap source, image;
    ASSERT_TRUE(source.Create(1000, 700, 24, nullptr));
    ASSERT_TRUE(image.Create(1100, 600, 24, nullptr));
    writePattern(source, 1);
    writePattern(image, 2);
    const auto s = readRows(source);
    const auto d = readRows(image);
    EXPECT_TRUE(image.BltUnion(300, 200, 800, 500, source, 300, 200, srcErase, nullptr));
    const auto after = readRows(image);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 1100 * 3; ++x) {
            // Clipped to the source's width and the image's height.
            const bool inside = y >= 200 && x >= 900 && x < 3000;
            const auto expected = static_cast<char>(
                inside ? static_cast<BYTE>(s[y][x]) & ~static_cast<BYTE>(d[y][x]) : d[y][x]);
            ASSERT_EQ(after[y][x], expected) << x << ", " << y;
        }
    }
    // The same operation at unequal positions has no row form.
    EXPECT_TRUE(image.BltUnion(0, 0, 500, 500, source, 1, 0, srcErase, nullptr));
    EXPECT_EQ(readRows(image), after);
}

TEST_F(CvunionBlitTest, TransferWithinOneImageReadsBeforeItWrites) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1000, 600, 24, nullptr));
    writePattern(image, 6);
    auto expected = readRows(image);
    // Working bottom up keeps row y unshifted until it is copied to row y + 3. substr copies the
    // row before replace writes, so the 5-pixel horizontal overlap is handled too.
    for (int y = 499; y >= 0; --y) {
        expected[y + 3].replace(5 * 3, 900 * 3, expected[y].substr(0, 900 * 3));
    }
    EXPECT_TRUE(image.BltUnion(5, 3, 900, 500, image, 0, 0, SRCCOPY, nullptr));
    EXPECT_EQ(readRows(image), expected);
}

} // namespace
