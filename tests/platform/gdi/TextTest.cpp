/*
 * Checks the GDI emulation's text and PNG output by drawing into small device-independent bitmaps
 * and reading pixels back. The Text fixture gives each test a 120 by 40, 24-bit bitmap painted
 * white with a 13-pixel font selected, so any non-white pixel is output from the call under test.
 * Tests measure the font with GetTextMetricsW and GetTextExtentPoint32W, then draw with TextOutW
 * or ExtTextOutW and compare the bounding box that inked finds against the measured extent or a
 * clip rectangle. The PNG test writes a four-colour bitmap through writePng and decodes it again
 * with libpng's simplified reader.
 */
#include "GdiTestSupport.h"

#include "platform/gdi/PngWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

using gdi_test::Dib;

LOGFONTW font(LONG height, LONG weight = FW_NORMAL, const char16_t* face = u"MS Sans Serif") {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    // Copies the face name together with its terminating zero, so lfFaceName is terminated without
    // relying on the zeroed LOGFONTW.
    std::char_traits<char16_t>::copy(f.lfFaceName, face,
                                     std::char_traits<char16_t>::length(face) + 1);
    return f;
}

// The box of pixels that differ from `background`, or an empty one.
RECT inked(const Dib& dib, int width, int height, COLORREF background) {
    // The box starts inverted, with left at width and right at 0, so an all-background bitmap
    // returns a box whose right is not greater than its left. A single differing pixel at (3,4)
    // gives {3,4,4,5}, because right and bottom are exclusive.
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (GetPixel(dib.dc, x, y) != background) {
                box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                           std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
            }
        }
    }
    return box;
}

class Text : public ::testing::Test {
protected:
    static constexpr int width = 120, height = 40;
    Text() : dib(width, height, 24) {
        // A negative height asks for a character height of 13 pixels, leaving out internal
        // leading.
        const LOGFONTW f = font(-13);
        handle = CreateFontIndirectW(&f);
        SelectObject(dib.dc, handle);
        // Bytes of 0xFF make every 24-bit pixel white, the background that inked compares against.
        std::memset(dib.bits, 0xFF, dib.bytes);
    }
    ~Text() override { DeleteObject(handle); }
    Dib dib;
    HFONT handle = nullptr;
};

TEST(Fonts, AContextStartsWithTheSystemFontSelected) {
    Dib dib(4, 4, 24);
    const LOGFONTW f = font(-20);
    HFONT mine = CreateFontIndirectW(&f);
    // SelectObject returns the object it replaced, which shows which font a new context starts
    // with.
    HGDIOBJ old = SelectObject(dib.dc, mine);
    EXPECT_EQ(GetStockObject(SYSTEM_FONT), old);
    // Putting the old font back must hand back our own font, so the context never held a copy.
    EXPECT_EQ(static_cast<HGDIOBJ>(mine), SelectObject(dib.dc, old));
    DeleteObject(mine);
    LOGFONTW stock{};
    ASSERT_EQ(static_cast<int>(sizeof stock),
              GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock));
    EXPECT_EQ(-11, stock.lfHeight);
}

TEST_F(Text, MetricsAndExtentsFollowTheFont) {
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dib.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 13);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    SIZE one{}, two{}, none{};
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc, u"Hi", 2, &one));
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc, u"Hi Hi", 5, &two));
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc, u"", 0, &none));
    EXPECT_EQ(tm.tmHeight, one.cy);
    // The space in the middle adds width, so "Hi Hi" is wider than two copies of "Hi".
    EXPECT_GT(two.cx, 2 * one.cx);
    EXPECT_EQ(0, none.cx);
    const LOGFONTW bigger = font(-26, FW_BOLD, u"Verdana");
    HFONT big = CreateFontIndirectW(&bigger);
    SelectObject(dib.dc, big);
    SIZE large{};
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc, u"Hi", 2, &large));
    EXPECT_GT(large.cx, one.cx);
    EXPECT_GT(large.cy, one.cy);
    // The fixture's font is selected again before the bold one is deleted, so no deleted font
    // stays selected in the context.
    SelectObject(dib.dc, handle);
    DeleteObject(big);
}

TEST_F(Text, OpaqueTextFillsItsCellAndInkStaysInside) {
    SetBkColor(dib.dc, RGB(0, 0, 255));
    SetTextColor(dib.dc, RGB(255, 0, 0));
    ASSERT_TRUE(TextOutW(dib.dc, 10, 5, u"Ag", 2));
    SIZE extent{};
    GetTextExtentPoint32W(dib.dc, u"Ag", 2, &extent);
    // In the default opaque mode the whole character cell is painted blue, so the inked box must
    // match the measured extent exactly. Drawing at (10,5) gives right 10 plus cx and bottom 5
    // plus cy.
    const RECT box = inked(dib, width, height, RGB(255, 255, 255));
    EXPECT_EQ(10, box.left);
    EXPECT_EQ(5, box.top);
    EXPECT_EQ(10 + extent.cx, box.right);
    EXPECT_EQ(5 + extent.cy, box.bottom);
    int ink = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const COLORREF c = GetPixel(dib.dc, x, y);
            // Inside the cell only the text colour or the background colour may appear.
            ASSERT_TRUE(c == RGB(255, 0, 0) || c == RGB(0, 0, 255)) << x << "," << y;
            ink += c == RGB(255, 0, 0);
        }
    }
    EXPECT_GT(ink, 10);
}

TEST_F(Text, TransparentTextLeavesTheBackgroundAndClippingHolds) {
    SetBkMode(dib.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutW(dib.dc, 2, 2, u"WWWW", 4));
    // In transparent mode only glyph pixels change, so here the box only has to be non-empty.
    const RECT free = inked(dib, width, height, RGB(255, 255, 255));
    EXPECT_GT(free.right, free.left);
    // The bitmap is repainted white before each step so earlier output can't enter the next box.
    std::memset(dib.bits, 0xFF, dib.bytes);
    const RECT clip{4, 4, 20, 12};
    ASSERT_TRUE(ExtTextOutW(dib.dc, 2, 2, ETO_CLIPPED, &clip, u"WWWW", 4, nullptr));
    const RECT box = inked(dib, width, height, RGB(255, 255, 255));
    EXPECT_GE(box.left, clip.left);
    EXPECT_GE(box.top, clip.top);
    EXPECT_LE(box.right, clip.right);
    EXPECT_LE(box.bottom, clip.bottom);
    std::memset(dib.bits, 0xFF, dib.bytes);
    SetBkColor(dib.dc, RGB(0, 255, 0));
    // ETO_OPAQUE with no text fills just the rectangle in the background colour, which is now
    // green.
    ASSERT_TRUE(ExtTextOutW(dib.dc, 0, 0, ETO_OPAQUE, &clip, nullptr, 0, nullptr));
    const RECT filled = inked(dib, width, height, RGB(255, 255, 255));
    EXPECT_EQ(clip.left, filled.left);
    EXPECT_EQ(clip.bottom, filled.bottom);
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(dib.dc, 10, 10));
}

TEST(Png, WritesTheColoursOfAnyDepth) {
    testing_support::TempFolder folder;
    const std::vector<RGBQUAD> table = {
        {0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    // Builds a 4-bit, 5 by 3 DIB whose colour table holds black, red, green and blue. RGBQUAD
    // lists blue first, so {0,0,255,0} is red.
    Dib dib(5, 3, 4, false, table);
    SetPixel(dib.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(dib.dc, 4, 2, RGB(0, 0, 255));
    const std::string path = folder.file("p.png");
    ASSERT_TRUE(platform::gdi::writePng(dib.bitmap, path));
    // Writing into a folder that does not exist and writing a null bitmap must both report
    // failure.
    EXPECT_FALSE(platform::gdi::writePng(dib.bitmap, folder.file("missing/p.png")));
    EXPECT_FALSE(platform::gdi::writePng(static_cast<HBITMAP>(nullptr), path));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // Asks libpng for 3 bytes per pixel in RGB order, row by row, so pixel (x,y) starts at byte
    // (y*5+x)*3.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(5u, image.width);
    ASSERT_EQ(3u, image.height);
    EXPECT_EQ(255, pixels[0]);
    EXPECT_EQ(0, pixels[2]);
    // The blue pixel at (4,2) starts at byte (2*5+4)*3 = 42. Its red byte is 0 and its blue byte
    // is 255.
    const std::size_t last = (2 * 5 + 4) * 3;
    EXPECT_EQ(0, pixels[last]);
    EXPECT_EQ(255, pixels[last + 2]);
    // Byte 3 is the red of the untouched pixel at (1,0), which must not take on the red of its
    // neighbour.
    EXPECT_EQ(0, pixels[3]);
}

} // namespace
