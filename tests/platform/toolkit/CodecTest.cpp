/*
 * Decodes BMP, PNG, JPEG, GIF and TIFF fixtures with the toolkit and checks each pixel against the
 * colour the fixture generator put there. In-memory files go through load(), which reads the file
 * info and then the bitmap into a Loaded. GIF and TIFF fixtures are written to a temporary folder
 * and read with FileInfo, LoadFile and LoadFileTile. expected() turns the generator's pattern into
 * the colour each kind of image should decode to, and expectPixels() compares a whole bitmap,
 * offset for rectangles cut from a larger image. The last tests feed truncated, unknown and
 * oversized files and expect errors.
 */
#include "platform/toolkit/ToolkitTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using fixtures::Bytes;
using fixtures::Colour;
using fixtures::indexAt;
using fixtures::paletteColour;
using fixtures::pattern;
using toolkit_support::colourAt;
using toolkit_support::Record;

namespace {

Colour grey(std::uint8_t v) {
    return {v, v, v};
}

// What a decoded pixel should look like for each kind of fixture.
enum class Expect { Indexed, Direct, Direct555, Grey };

// Maps the pattern colour at (x, y) to what the decoder should give. Indexed looks up the palette
// entry of the pixel's index. Grey keeps the top bits of the red channel and scales them to
// 0..255: with 2 bits, red 100 gives 1 and then 85. Direct555 keeps 5 bits of each channel.
Colour expected(Expect kind, int x, int y, int bits) {
    const Colour c = pattern(x, y);
    switch (kind) {
    case Expect::Indexed:
        return paletteColour(indexAt(x, y, bits));
    case Expect::Grey: {
        const int levels = (1 << bits) - 1;
        return grey(static_cast<std::uint8_t>((c.r >> (8 - bits)) * 255 / levels));
    }
    // Refills the low 3 bits from the top 3, as a 5-bit value widened to 8 bits: 200 (0xC8) gives
    // 0xC8 | 6 = 206.
    case Expect::Direct555: {
        auto five = [](std::uint8_t v) {
            return static_cast<std::uint8_t>((v & 0xF8) | (v >> 5));
        };
        return {five(c.r), five(c.g), five(c.b)};
    }
    // Direct colour is expected unchanged.
    default:
        return c;
    }
}

// left and top shift the expected pattern, so a rectangle cut from a larger image is compared with
// the right pixels; the ASSERT stops at the first mismatch.
void expectPixels(_BITMAPHANDLE& h, Expect kind, int bits, const std::string& what, int left = 0,
                  int top = 0) {
    for (int y = 0; y < h.Height; ++y) {
        for (int x = 0; x < h.Width; ++x) {
            ASSERT_EQ(colourAt(h, x, y), expected(kind, left + x, top + y, bits))
                << what << " at " << x << "," << y;
        }
    }
}

// One in-memory load: the bitmap, the file info read before it, and the load's result code.
struct Loaded {
    Record record;
    FILEINFO info{};
    int result = 0;
};

// File info must succeed first; the load's result is stored rather than asserted, so tests can
// check failures.
void load(const Bytes& file, Loaded& out) {
    ASSERT_EQ(platform::toolkit::memoryFileInfo(file.data(), file.size(), &out.info), SUCCESS);
    out.result = platform::toolkit::memoryLoad(file.data(), file.size(), &out.record, nullptr);
}

TEST(Bmp, EveryDepthAndHeader) {
    // Each case gives the fixture layout, the bits per pixel the loaded bitmap should have, how
    // its pixels are expected to decode and how many pattern bits survive. A header size of 12
    // must be reported as FILE_BMP_OS2 and any other as FILE_BMP, and 16 bits without bit fields
    // decodes as 5-5-5.
    struct Case {
        fixtures::BmpLayout layout;
        int depth;
        Expect kind;
        int bits;
    } cases[] = {
        {{5, 3, 1}, 1, Expect::Indexed, 1},
        {{5, 3, 4}, 4, Expect::Indexed, 4},
        {{5, 3, 8}, 8, Expect::Indexed, 8},
        {{5, 3, 8, true}, 8, Expect::Indexed, 8},
        {{5, 3, 24}, 24, Expect::Direct, 8},
        {{5, 3, 24, true}, 24, Expect::Direct, 8},
        {{5, 3, 32}, 32, Expect::Direct, 8},
        {{5, 3, 16}, 16, Expect::Direct555, 8},
        {{5, 3, 8, false, 12}, 8, Expect::Indexed, 8},
        {{5, 3, 24, false, 108}, 24, Expect::Direct, 8},
        {{5, 3, 4, true, 124}, 4, Expect::Indexed, 4},
    };
    for (const Case& c : cases) {
        const std::string what = "bpp " + std::to_string(c.layout.bpp) + " header " +
                                 std::to_string(c.layout.headerSize) +
                                 (c.layout.topDown ? " top-down" : "");
        Loaded l;
        load(fixtures::bmp(c.layout), l);
        ASSERT_EQ(l.result, SUCCESS) << what;
        EXPECT_EQ(l.info.Format, c.layout.headerSize == 12 ? FILE_BMP_OS2 : FILE_BMP) << what;
        EXPECT_EQ(l.info.BitsPerPixel, c.layout.bpp) << what;
        EXPECT_EQ(l.record->BitsPerPixel, c.depth) << what;
        // The memory loader is expected to hand back top-left rows for bottom-up and top-down
        // files alike.
        EXPECT_EQ(l.record->ViewPerspective, TOP_LEFT) << what;
        // Resolution is only checked for headers of 40 bytes or more; the 12-byte header has no
        // resolution fields.
        if (c.layout.headerSize >= 40) {
            EXPECT_EQ(l.info.XResolution, 100) << what;
        }
        expectPixels(l.record.h, c.kind, c.bits, what);
    }
}

TEST(Bmp, SixteenBitFieldsFiveSixFive) {
    fixtures::BmpLayout layout;
    layout.bpp = 16;
    layout.bitfields565 = true;
    Loaded l;
    load(fixtures::bmp(layout), l);
    ASSERT_EQ(l.result, SUCCESS);
    // Red and blue keep 5 bits, green 6.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(l.record->BytesPerLine));
    // Reads row 1 in its stored form; at 2 bytes per pixel, x = 2 is bytes 4 and 5, little-endian.
    GetBitmapRow(&l.record, row.data(), 1, static_cast<DWORD>(row.size()));
    const Colour c = pattern(2, 1);
    const unsigned v = row[4] | (row[5] << 8);
    // Packed red, green and blue: the colour (200, 100, 50) would give (25 << 11) | (25 << 5) | 6
    // = 52006.
    EXPECT_EQ(v, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

TEST(Bmp, RunLengthEncoded) {
    for (int bpp : {8, 4}) {
        std::vector<int> indices;
        int w = 0, h = 0;
        // The generator fills indices, w and h with the image it encoded.
        const Bytes file = fixtures::bmpRle(bpp, indices, w, h);
        Loaded l;
        load(file, l);
        ASSERT_EQ(l.result, SUCCESS) << bpp;
        ASSERT_EQ(l.record->Width, w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Compares raw palette indices, not colours.
                EXPECT_EQ(toolkit_support::valueAt(l.record.h, x, y),
                          static_cast<std::uint32_t>(indices[y * w + x]))
                    << bpp << " bits at " << x << "," << y;
            }
        }
        // The stream cut before its end marker is damaged.
        const Bytes cut(file.begin(), file.end() - 4);
        Record r;
        EXPECT_LT(platform::toolkit::memoryLoad(cut.data(), cut.size(), &r, nullptr), 0);
    }
}

TEST(Bmp, BottomUpFilesKeepTheirOrderWithoutTheTopLeftOption) {
    testing_support::TempFolder folder;
    fixtures::save(folder.file("a.bmp"), fixtures::bmp({1, 3, 8}));
    Record r;
    // Without options the rows stay bottom-up: the record says BOTTOM_LEFT, and its first stored
    // row is image row 2.
    ASSERT_EQ(LoadFile(folder.wide("a.bmp").c_str(), &r, BITMAPHANDLE_SIZE, 0, ORDER_BGR, 3,
                       nullptr, nullptr, nullptr, nullptr),
              SUCCESS);
    EXPECT_EQ(r->ViewPerspective, BOTTOM_LEFT);
    EXPECT_EQ(toolkit_support::valueAt(r.h, 0, 0), static_cast<std::uint32_t>(indexAt(0, 2, 8)));
    LOADFILEOPTION options;
    GetDefaultLoadFileOption(&options, LOADFILEOPTION_SIZE);
    // ELO_TOP_LEFT makes the loader flip the rows, so row 0 is image row 0.
    options.Flags = ELO_TOP_LEFT;
    ASSERT_EQ(LoadFile(folder.wide("a.bmp").c_str(), &r, BITMAPHANDLE_SIZE, 0, ORDER_BGR, 3,
                       nullptr, nullptr, &options, nullptr),
              SUCCESS);
    EXPECT_EQ(r->ViewPerspective, TOP_LEFT);
    EXPECT_EQ(toolkit_support::valueAt(r.h, 0, 0), static_cast<std::uint32_t>(indexAt(0, 0, 8)));
}

TEST(Png, EveryColourTypeAndDepth) {
    // Depths the toolkit has no bitmap for are widened or cut. 2-bit palette and grey images
    // become 8 bits, and 16-bit samples are cut to 8. Grey with alpha loads as 8 bits, RGB as 24
    // and RGB with alpha as 32.
    struct Case {
        int colourType;
        int bitDepth;
        int depth;
        Expect kind;
        int bits;
    } cases[] = {
        {PNG_COLOR_TYPE_PALETTE, 1, 1, Expect::Indexed, 1},
        {PNG_COLOR_TYPE_PALETTE, 2, 8, Expect::Indexed, 2},
        {PNG_COLOR_TYPE_PALETTE, 4, 4, Expect::Indexed, 4},
        {PNG_COLOR_TYPE_PALETTE, 8, 8, Expect::Indexed, 8},
        {PNG_COLOR_TYPE_GRAY, 1, 1, Expect::Grey, 1},
        {PNG_COLOR_TYPE_GRAY, 2, 8, Expect::Grey, 2},
        {PNG_COLOR_TYPE_GRAY, 4, 4, Expect::Grey, 4},
        {PNG_COLOR_TYPE_GRAY, 8, 8, Expect::Grey, 8},
        {PNG_COLOR_TYPE_GRAY, 16, 8, Expect::Grey, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 8, Expect::Grey, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, 8, Expect::Grey, 8},
        {PNG_COLOR_TYPE_RGB, 8, 24, Expect::Direct, 8},
        {PNG_COLOR_TYPE_RGB, 16, 24, Expect::Direct, 8},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, 32, Expect::Direct, 8},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, 32, Expect::Direct, 8},
    };
    for (const Case& c : cases) {
        // Every case is decoded both plain and interlaced, and both must give the same pixels.
        for (bool interlace : {false, true}) {
            const std::string what = "type " + std::to_string(c.colourType) + " depth " +
                                     std::to_string(c.bitDepth) + (interlace ? " interlaced" : "");
            Loaded l;
            // The fixture is expected to carry a resolution of 300.
            load(fixtures::png(c.colourType, c.bitDepth, 7, 5, interlace), l);
            ASSERT_EQ(l.result, SUCCESS) << what;
            EXPECT_EQ(l.info.Format, FILE_PNG);
            EXPECT_EQ(l.info.XResolution, 300) << what;
            EXPECT_EQ(l.record->BitsPerPixel, c.depth) << what;
            expectPixels(l.record.h, c.kind, c.bits, what);
        }
    }
}

// One, three and four components; three and four both load as 24 bits, so the four-component file
// comes back as RGB.
TEST(Jpeg, GreyColourAndCmyk) {
    struct Case {
        int components;
        int depth;
    } cases[] = {{1, 8}, {3, 24}, {4, 24}};
    for (const Case& c : cases) {
        Loaded l;
        load(fixtures::jpeg(c.components), l);
        ASSERT_EQ(l.result, SUCCESS) << c.components;
        EXPECT_EQ(l.info.Format, FILE_JPEG);
        // Resolution is not checked for the four-component file.
        if (c.components != 4) {
            EXPECT_EQ(l.info.XResolution, 72);
        }
        EXPECT_EQ(l.record->BitsPerPixel, c.depth);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const Colour got = colourAt(l.record.h, x, y);
                // A single-component file is compared, as grey, with the red channel of the
                // pattern.
                const Colour want = c.components == 1 ? grey(pattern(x, y).r) : pattern(x, y);
                // Quality 100 with chroma subsampling: close, not exact.
                ASSERT_NEAR(got.r, want.r, 40) << c.components << " at " << x << "," << y;
                ASSERT_NEAR(got.g, want.g, 40);
                ASSERT_NEAR(got.b, want.b, 40);
            }
        }
    }
}

TEST(Gif, FirstImageOnItsScreen) {
    testing_support::TempFolder folder;
    for (bool interlace : {false, true}) {
        // The image covers 8 by 9 pixels at offset (2, 1) on a screen 12 pixels wide; FileInfo
        // reports the screen's width.
        fixtures::gif(folder.file("a.gif"), 12, 10, 2, 1, 8, 9, interlace);
        FILEINFO info{};
        ASSERT_EQ(FileInfo(folder.wide("a.gif").c_str(), &info, FILEINFO_SIZE, 0, nullptr),
                  SUCCESS);
        EXPECT_EQ(info.Format, FILE_GIF);
        EXPECT_EQ(info.Width, 12);
        Record r;
        ASSERT_EQ(LoadFile(folder.wide("a.gif").c_str(), &r, BITMAPHANDLE_SIZE, 0, ORDER_BGR, 3,
                           nullptr, nullptr, nullptr, nullptr),
                  SUCCESS);
        EXPECT_EQ(r->BitsPerPixel, 8);
        // Pixel (0, 0) lies outside the image and must show palette entry 15.
        EXPECT_EQ(colourAt(r.h, 0, 0), paletteColour(15)) << "background";
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The indices are generated with 4 bits, though the bitmap holds 8 bits per pixel.
                ASSERT_EQ(colourAt(r.h, x + 2, y + 1), paletteColour(indexAt(x, y, 4)))
                    << interlace << " at " << x << "," << y;
            }
        }
    }
}

// One TIFF case: the layout, the bits per pixel of the loaded bitmap and of FileInfo, how pixels
// decode, the pattern bits kept, and a name for failure messages.
struct TiffCase {
    fixtures::TiffLayout layout;
    int depth;
    int fileDepth;
    Expect kind;
    int bits;
    std::string name;
};

// Builds 4 compressions times strips or 16-pixel tiles times 9 layouts, 72 cases in all. Each
// image is 19 by 21, so the last tiles are partial at 3 by 5.
std::vector<TiffCase> tiffCases() {
    std::vector<TiffCase> cases;
    auto add = [&](fixtures::TiffLayout s, int depth, int fileDepth, Expect kind, int bits,
                   std::string name) {
        cases.push_back({s, depth, fileDepth, kind, bits, name});
    };
    for (int compression :
         {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
        const std::string c = " compression " + std::to_string(compression);
        for (int tile : {0, 16}) {
            const std::string t = tile ? " tiled" : " strips";
            add({19, 21, 8, 3, PHOTOMETRIC_RGB, compression, tile}, 24, 24, Expect::Direct, 8,
                "rgb" + c + t);
            add({19, 21, 8, 4, PHOTOMETRIC_RGB, compression, tile}, 32, 32, Expect::Direct, 8,
                "rgba" + c + t);
            add({19, 21, 16, 3, PHOTOMETRIC_RGB, compression, tile}, 24, 24, Expect::Direct, 8,
                "rgb16" + c + t);
            add({19, 21, 8, 1, PHOTOMETRIC_PALETTE, compression, tile}, 8, 8, Expect::Indexed, 8,
                "palette8" + c + t);
            add({19, 21, 4, 1, PHOTOMETRIC_PALETTE, compression, tile}, 4, 4, Expect::Indexed, 4,
                "palette4" + c + t);
            add({19, 21, 1, 1, PHOTOMETRIC_PALETTE, compression, tile}, 1, 1, Expect::Indexed, 1,
                "palette1" + c + t);
            add({19, 21, 8, 1, PHOTOMETRIC_MINISBLACK, compression, tile}, 8, 8, Expect::Grey, 8,
                "grey8" + c + t);
            add({19, 21, 4, 1, PHOTOMETRIC_MINISBLACK, compression, tile}, 4, 4, Expect::Grey, 4,
                "grey4" + c + t);
            // 16-bit grey loads as 8 bits while FileInfo still reports 16; 16-bit RGB is expected
            // at 24 in both.
            add({19, 21, 16, 1, PHOTOMETRIC_MINISBLACK, compression, tile}, 8, 16, Expect::Grey, 8,
                "grey16" + c + t);
        }
    }
    return cases;
}

TEST(Tiff, EveryLayoutAndCompressionWholeAndByRectangle) {
    testing_support::TempFolder folder;
    const std::string path = folder.file("a.tif");
    for (const TiffCase& c : tiffCases()) {
        fixtures::tiff(path, c.layout);
        FILEINFO info{};
        ASSERT_EQ(FileInfo(folder.wide("a.tif").c_str(), &info, FILEINFO_SIZE, 0, nullptr), SUCCESS)
            << c.name;
        EXPECT_EQ(info.Format, FILE_TIFF);
        EXPECT_EQ(info.BitsPerPixel, c.fileDepth) << c.name;
        EXPECT_EQ(info.XResolution, 200);
        Record whole;
        ASSERT_EQ(LoadFile(folder.wide("a.tif").c_str(), &whole, BITMAPHANDLE_SIZE, 0, ORDER_BGR, 3,
                           nullptr, nullptr, nullptr, nullptr),
                  SUCCESS)
            << c.name;
        EXPECT_EQ(whole->BitsPerPixel, c.depth) << c.name;
        expectPixels(whole.h, c.kind, c.bits, c.name);
        // Rectangles across tile and strip edges, and the last partial tiles.
        const RECT rects[] = {{15, 15, 17, 17}, {0, 0, 19, 21}, {16, 16, 19, 21}, {3, 1, 14, 6}};
        // {15,15,17,17} crosses x and y 16, where tiles meet; {0,0,19,21} is the whole image;
        // {16,16,19,21} is the last partial tile; {3,1,14,6} lies inside the first tile.
        for (const RECT& r : rects) {
            Record part;
            ASSERT_EQ(LoadFileTile(folder.wide("a.tif").c_str(), &part, BITMAPHANDLE_SIZE, r.left,
                                   r.top, r.right - r.left, r.bottom - r.top, 0, ORDER_BGR, 3,
                                   nullptr, nullptr, nullptr, nullptr),
                      SUCCESS)
                << c.name;
            EXPECT_EQ(part->Width, r.right - r.left);
            // Offsets by the rectangle's corner, so its pixels are compared with the full image's
            // pattern.
            expectPixels(part.h, c.kind, c.bits, c.name + " rect", r.left, r.top);
        }
    }
}

TEST(Tiff, JpegCompressedTiles) {
    testing_support::TempFolder folder;
    fixtures::tiff(folder.file("a.tif"), {40, 33, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG, 16});
    Record part;
    // A 25 by 20 rectangle at (10, 12) crosses tile edges at x 16 and 32 and at y 16 of the 40 by
    // 33 image; JPEG loss is allowed 40 per channel.
    ASSERT_EQ(LoadFileTile(folder.wide("a.tif").c_str(), &part, BITMAPHANDLE_SIZE, 10, 12, 25, 20,
                           0, ORDER_BGR, 3, nullptr, nullptr, nullptr, nullptr),
              SUCCESS);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 25; ++x) {
            const Colour got = colourAt(part.h, x, y), want = pattern(x + 10, y + 12);
            ASSERT_NEAR(got.r, want.r, 40);
            ASSERT_NEAR(got.g, want.g, 40);
            ASSERT_NEAR(got.b, want.b, 40);
        }
    }
}

TEST(Tiff, RectanglesSharingBlocksSeeTheFileAsItIsNow) {
    testing_support::TempFolder folder;
    const std::string path = folder.file("a.tif");
    // 48 by 32 with 16-pixel tiles makes 3 by 2 whole tiles; the rectangles below cut through them
    // at 20 and 40.
    fixtures::tiff(path, {48, 32, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 16});
    auto loadRect = [&](const RECT& r, Record& part) {
        ASSERT_EQ(LoadFileTile(folder.wide("a.tif").c_str(), &part, BITMAPHANDLE_SIZE, r.left,
                               r.top, r.right - r.left, r.bottom - r.top, 0, ORDER_BGR, 3, nullptr,
                               nullptr, nullptr, nullptr),
                  SUCCESS);
    };
    // Rectangles in rows, each sharing the tiles it reaches into with the next.
    for (const RECT& r : {RECT{0, 0, 20, 20}, RECT{20, 0, 40, 20}, RECT{40, 0, 48, 20},
                          RECT{0, 20, 20, 32}, RECT{20, 20, 48, 32}}) {
        Record part;
        loadRect(r, part);
        expectPixels(part.h, Expect::Direct, 8, "shared", r.left, r.top);
    }
    // Pixels of a shared tile rewritten in place after the first load: same size, same layout,
    // quite possibly the same time stamp.
    fixtures::tiff(path, {48, 32, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 16});
    Record first;
    // Loads a rectangle covering the tile at x 16 before the bytes change, so any blocks kept from
    // this load are out of date after the rewrite below.
    loadRect({0, 0, 20, 20}, first);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // Finds where tile (16, 0) starts in the uncompressed file; its first three bytes are the
    // samples of pixel (16, 0).
    const auto at =
        static_cast<std::size_t>(TIFFGetStrileOffset(t, TIFFComputeTile(t, 16, 0, 0, 0)));
    TIFFClose(t);
    std::string bytes = testing_support::readFile(path);
    bytes.replace(at, 3, "\x11\x22\x33");
    testing_support::writeFile(path, bytes);
    Record second;
    loadRect({16, 0, 20, 4}, second);
    // Pixel (16, 0) must show the rewritten bytes, not what the earlier load saw.
    EXPECT_EQ(colourAt(second.h, 0, 0), (Colour{0x11, 0x22, 0x33}));
}

TEST(Tiff, BigTiffLoads) {
    testing_support::TempFolder folder;
    fixtures::TiffLayout layout{19, 21, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 16};
    // The same layout, written as BigTIFF.
    layout.big = true;
    fixtures::tiff(folder.file("big.tif"), layout);
    Record r;
    ASSERT_EQ(LoadFile(folder.wide("big.tif").c_str(), &r, BITMAPHANDLE_SIZE, 0, ORDER_BGR, 3,
                       nullptr, nullptr, nullptr, nullptr),
              SUCCESS);
    expectPixels(r.h, Expect::Direct, 8, "BigTIFF");
}

TEST(Tiff, MinIsWhiteGreyIsInverted) {
    testing_support::TempFolder folder;
    // One bit per sample, with compression and tiling left at their defaults.
    fixtures::tiff(folder.file("w.tif"), {9, 7, 1, 1, PHOTOMETRIC_MINISWHITE});
    Record r;
    ASSERT_EQ(LoadFile(folder.wide("w.tif").c_str(), &r, BITMAPHANDLE_SIZE, 0, ORDER_BGR, 3,
                       nullptr, nullptr, nullptr, nullptr),
              SUCCESS);
    EXPECT_EQ(r->BitsPerPixel, 1);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            // The bit is set when the pattern's red top bit is set; with MinIsWhite a set bit
            // shows black and a clear bit white.
            const bool set = pattern(x, y).r >> 7;
            ASSERT_EQ(colourAt(r.h, x, y), grey(set ? 0 : 255)) << x << "," << y;
        }
    }
}

TEST(Files, RectanglesOutsideTheImageAndDamagedFilesFail) {
    testing_support::TempFolder folder;
    fixtures::tiff(folder.file("a.tif"), {});
    Record r;
    // The test expects a rectangle starting at x 5 with width 5 to reach outside the default
    // fixture and fail.
    EXPECT_LT(LoadFileTile(folder.wide("a.tif").c_str(), &r, BITMAPHANDLE_SIZE, 5, 0, 5, 2, 0,
                           ORDER_BGR, 3, nullptr, nullptr, nullptr, nullptr),
              0);
    FILEINFO info{};
    EXPECT_EQ(FileInfo(folder.wide("missing.png").c_str(), &info, FILEINFO_SIZE, 0, nullptr),
              ERROR_FILE_OPEN);
    std::vector<Bytes> files = {fixtures::bmp({}), fixtures::png(PNG_COLOR_TYPE_RGB, 8),
                                fixtures::jpeg(3)};
    for (const Bytes& file : files) {
        // Each file, cut to half its size or to all but its last 20 bytes, must fail to load.
        for (std::size_t keep : {file.size() / 2, file.size() - 20}) {
            const Bytes cut(file.begin(), file.begin() + static_cast<long>(keep));
            Record damaged;
            EXPECT_LT(platform::toolkit::memoryLoad(cut.data(), cut.size(), &damaged, nullptr), 0)
                << keep << " of " << file.size();
            // A failed load leaves nothing allocated in the record.
            EXPECT_EQ(damaged->Allocated, 0u);
        }
    }
    // 300 copies of one byte match no format.
    const Bytes noise(300, 0x5A);
    EXPECT_EQ(platform::toolkit::memoryFileInfo(noise.data(), noise.size(), &info),
              ERROR_FILE_FORMAT);
}

TEST(Files, ClaimedSizesBeyondTheLimitOrTheFileFail) {
    fixtures::BmpLayout layout;
    Bytes huge = fixtures::bmp(layout);
    // In a BMP, width and height sit at byte offsets 18 and 22; 60000 by 60000 is 3.6 billion
    // pixels and is refused as too large.
    fixtures::put32(huge, 18, 60000);
    fixtures::put32(huge, 22, 60000);
    Record r;
    EXPECT_EQ(platform::toolkit::memoryLoad(huge.data(), huge.size(), &r, nullptr),
              ERROR_TOO_LARGE);
    Bytes wide = fixtures::bmp(layout);
    // A width of 4000 with the original pixel data claims more bytes than the file holds, so
    // reading fails.
    fixtures::put32(wide, 18, 4000);
    EXPECT_EQ(platform::toolkit::memoryLoad(wide.data(), wide.size(), &r, nullptr),
              ERROR_FILE_READ);
}

} // namespace
