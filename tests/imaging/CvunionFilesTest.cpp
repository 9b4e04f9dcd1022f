/*
 * Tests how TUnionBitmap, a tiled image whose tiles are swapped to a file, fills itself from image
 * files and from its own streams. The fixture writes inputs into a temporary folder; streamOf
 * writes an image with WriteToStream and returns the bytes, and readStream puts bytes back on disk
 * and reads them with ReadFromStream. TCorvaneBitmap decodes the same files as a reference, and
 * TileBudget::SetLimit narrows the shared memory allowance so that loads must swap tiles out as
 * they go. Damaged inputs check that a failing load or read stops at the damage and leaves later
 * tiles blank or as they were.
 */
#include "imaging/Compress.h"
#include "imaging/UnionFixture.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/toolkit/ToolkitTestSupport.h"

#include <climits>
#include <filesystem>

namespace {

// Adds file and stream helpers to the shared UnionTest fixture; every file lives in one temporary
// folder, and every stream goes through the name stream.bin.
class CvunionFilesTest : public UnionTest {
protected:
    String saveBytes(const std::string& name, const fixtures::Bytes& bytes) {
        fixtures::save(temp.file(name), bytes);
        return temp.wide(name);
    }

    // Opens with no sharing; a failed open is flagged by the EXPECT but the invalid handle is
    // still returned to the caller.
    HANDLE open(const std::string& name, DWORD disposition) {
        HANDLE file = CreateFileW(temp.wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        return file;
    }

    // The handle is closed before reading, so every byte WriteToStream wrote is on disk when the
    // file is read back.
    std::string streamOf(TUnionBitmap& image, int mode, bool singleBlock) {
        HANDLE file = open("stream.bin", CREATE_ALWAYS);
        EXPECT_TRUE(image.WriteToStream(file, mode, nullptr, singleBlock));
        CloseHandle(file);
        return testing_support::readFile(temp.file("stream.bin"));
    }

    bool readStream(TUnionBitmap& image, const std::string& bytes, int mode) {
        testing_support::writeFile(temp.file("stream.bin"), bytes);
        HANDLE file = open("stream.bin", OPEN_EXISTING);
        const bool ok = image.ReadFromStream(file, mode, nullptr);
        CloseHandle(file);
        return ok;
    }

    // Every pixel of a 24-bit image against the fixtures' colour pattern.
    static void expectPattern(TUnionBitmap& image) {
        const auto rows = readRows(image);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(image.Height));
        for (int y = 0; y < image.Height; ++y) {
            for (int x = 0; x < image.Width; ++x) {
                const fixtures::Colour c = fixtures::pattern(x, y);
                // Rows hold three bytes a pixel stored blue, green, red, so p[2] is red.
                const auto* p = reinterpret_cast<const BYTE*>(rows[y].data()) + 3 * x;
                ASSERT_EQ((fixtures::Colour{p[2], p[1], p[0]}), c) << x << ", " << y;
            }
        }
    }
};

// A 530-wide 8-bit BMP takes two 480-pixel tile columns; the palette and each row's 530 index
// bytes must equal what TCorvaneBitmap decodes from the same file.
TEST_F(CvunionFilesTest, EightBitFileKeepsItsPaletteAndIndices) {
    const String name = saveBytes("indexed.bmp", fixtures::bmp({530, 20, 8}));
    TCorvaneBitmap reference;
    ASSERT_TRUE(reference.LoadFromFile(name));
    TUnionBitmap image;
    ASSERT_TRUE(image.LoadFromFile(name));
    ASSERT_EQ(image.BitsPerPixel, 8);
    ASSERT_EQ(image.TilesAcross, 2);
    RGBQUAD expected[256] = {}, palette[256] = {};
    reference.GetColors(0, 256, expected);
    image.GetColors(0, 256, palette);
    EXPECT_EQ(std::memcmp(expected, palette, sizeof palette), 0);
    const auto rows = readRows(image);
    ASSERT_TRUE(reference.BeginRowAccess());
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(rows[y], std::string(reinterpret_cast<const char*>(reference.GetRow(y)), 530));
    }
    reference.EndRowAccess();
}

TEST_F(CvunionFilesTest, TiffComesInTileByTileWithinTheBudget) {
    fixtures::tiff(temp.file("big.tif"),
                   {1000, 1000, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 256, 0, false});
    // Room for two full tiles: the load swaps as it goes, nothing holds the whole image.
    TileBudget::SetLimit(2 * 480 * 1440 + 1000);
    TUnionBitmap image;
    ASSERT_TRUE(image.LoadFromFile(temp.wide("big.tif")));
    EXPECT_EQ(image.Resolution, 200);
    ASSERT_EQ(image.TilesAcross, 3);
    ASSERT_EQ(image.TilesDown, 3);
    // 1000 pixels in 480-wide tiles give three columns and three rows, and the last tile is 1000 -
    // 960 = 40 pixels each way.
    EXPECT_EQ(image.TileRects[0][8].right - image.TileRects[0][8].left, 40);
    EXPECT_EQ(image.TileRects[0][8].bottom - image.TileRects[0][8].top, 40);
    EXPECT_LE(TileBudget::Used(), TileBudget::Limit());
    // The budget keeps fewer than all nine tiles in memory once the load is done.
    EXPECT_LT(residentTiles(image, 0), 9);
    // Every tile got pixels from the file, so none is blank and each is marked changed.
    for (const TTileState& state : image.TileStates[0]) {
        EXPECT_EQ(state.Blank, 0);
        EXPECT_EQ(state.Changed, 1);
    }
    expectPattern(image);
    // The reduced levels are built from the loaded pixels, not from the background.
    HDC dc = image.CreateTileDC(4, 1);
    ASSERT_NE(dc, nullptr);
    // A pixel of the 2 x 2 block it samples.
    std::set<COLORREF> block;
    for (int dy : {0, 1}) {
        for (int dx : {0, 1}) {
            // Tile 4 is the middle one of the 3 x 3 grid, starting at (480, 480); level 1 halves
            // each side, so its pixel (0, 0) comes from the 2 x 2 block at 480 to 481.
            const fixtures::Colour c = fixtures::pattern(480 + dx, 480 + dy);
            block.insert(RGB(c.r, c.g, c.b));
        }
    }
    EXPECT_TRUE(block.count(GetPixel(dc, 0, 0)));
    image.ReleaseTileDC(dc, 4, 1);
}

// The TIFF has 16-row strips; the strips from row 480 on are overwritten with 0xFF bytes, so
// decoding breaks at the second tile row.
TEST_F(CvunionFilesTest, DamagedTiffFailsAndLeavesTheRestBlank) {
    const std::string path = temp.file("damaged.tif");
    fixtures::tiff(path, {1000, 1000, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0, 16, false});
    // The strips from row 480 on become codes no LZW table holds.
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // 480 / 16 is strip 30, the first strip of the second tile row.
    const auto from = static_cast<std::size_t>(TIFFGetStrileOffset(t, 480 / 16));
    TIFFClose(t);
    std::string bytes = testing_support::readFile(path);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(from) + 4000, '\xFF');
    testing_support::writeFile(path, bytes);

    TUnionBitmap image;
    // The load reports failure but keeps the image's size; the first tile row, tiles 0 to 2, holds
    // pixels, while tiles 3 on stay blank.
    EXPECT_FALSE(image.LoadFromFile(temp.wide("damaged.tif")));
    ASSERT_EQ(image.Width, 1000);
    EXPECT_EQ(image.TileStates[0][2].Blank, 0);
    EXPECT_EQ(image.TileStates[0][3].Blank, 1);
    EXPECT_EQ(image.TileStates[0][8].Blank, 1);
    const auto rows = readRows(image);
    // A blank row reads as 0xFF in every byte.
    EXPECT_EQ(rows[600], std::string(rowBytes(image), '\xFF'));
}

// Other formats decode whole, or with LoadPiecewise into an image made beforehand; the 1001 x 601
// BMP ends in a partial tile column and row, so edge tiles are covered too.
TEST_F(CvunionFilesTest, OtherFilesLoadWholeOrPiecewise) {
    const String name = saveBytes("wide.bmp", fixtures::bmp({1001, 601, 24}));
    TUnionBitmap whole;
    ASSERT_TRUE(whole.LoadFromFile(name));
    expectPattern(whole);
    // Depths the toolkit holds only after decoding: 16 bits a sample.
    ASSERT_TRUE(
        whole.LoadFromFile(saveBytes("deep.png", fixtures::png(PNG_COLOR_TYPE_RGB, 16, 600, 30))));
    // The 16-bit-a-sample PNG arrives as 24-bit pixels.
    EXPECT_EQ(whole.BitsPerPixel, 24);
    expectPattern(whole);
    // A palette file that decodes to 8 bits keeps its colours.
    ASSERT_TRUE(
        whole.LoadFromFile(saveBytes("two.png", fixtures::png(PNG_COLOR_TYPE_PALETTE, 2, 500, 3))));
    ASSERT_EQ(whole.BitsPerPixel, 8);
    RGBQUAD palette[256] = {};
    whole.GetColors(0, 256, palette);
    const auto rows = readRows(whole);
    for (int x = 0; x < 500; ++x) {
        // Each decoded index is looked up in the image's own palette, which must give the
        // fixture's colour for that index.
        const RGBQUAD q = palette[static_cast<BYTE>(rows[2][x])];
        ASSERT_EQ((fixtures::Colour{q.rgbRed, q.rgbGreen, q.rgbBlue}),
                  fixtures::paletteColour(fixtures::indexAt(x, 2, 2)))
            << x;
    }

    TUnionBitmap pieces;
    ASSERT_TRUE(pieces.Create(1001, 601, 24, nullptr));
    EXPECT_EQ(pieces.LoadPiecewise(name, 2), 0);
    expectPattern(pieces);

    EXPECT_EQ(pieces.LoadPiecewise(name, 1 << 20), -2); // pieces too small to split further
    EXPECT_EQ(pieces.LoadPiecewise(temp.wide("missing.bmp"), 4), 8);
    EXPECT_EQ(pieces.LoadPiecewise(temp.wide("missing.bmp"), INT_MAX / 2 + 1), -1);
    EXPECT_FALSE(whole.LoadFromFile(temp.wide("missing.bmp")));
}

// One stream case: depth, write mode, and whether the writer emits one block for the whole image
// rather than one per tile.
struct RoundTrip {
    int bits;
    int mode;
    bool singleBlock;
};

class CvunionStreamTest : public CvunionFilesTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(CvunionStreamTest, RoundTripKeepsEveryPixelAndBlankTile) {
    const RoundTrip p = GetParam();
    // Room for one full 24-bit tile of 480 rows of 1440 bytes, so both writing and reading have to
    // swap tiles.
    TileBudget::SetLimit(480 * 1440 + 1000);
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] =
            RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
    }
    TUnionBitmap image;
    // 700 x 1000 gives a grid of two columns and three rows; only 8-bit images take the palette.
    ASSERT_TRUE(image.Create(700, 1000, p.bits, p.bits == 8 ? palette : nullptr));
    // Rows of the top tile row only: the lower tiles stay blank.
    ASSERT_TRUE(image.BeginRowAccess());
    for (int y = 0; y < 300; ++y) {
        for (std::size_t i = 0; i < rowBytes(image); ++i) {
            image.RowBits[i] = patternByte(y, i, 5);
        }
        // Bits past the last pixel are padding, which blits leave alone.
        image.RowBits[rowBytes(image) - 1] &= static_cast<BYTE>(0xFF << (8 - 700 * p.bits % 8) % 8);
        image.PutRow(y);
    }
    image.EndRowAccess();
    const std::string bytes = streamOf(image, p.mode, p.singleBlock);

    TUnionBitmap back;
    ASSERT_TRUE(back.Create(700, 1000, p.bits, p.bits == 8 ? palette : nullptr));
    // A single block is read as one whole-image TCorvaneBitmap and copied in, so it must be a
    // plain block of the full image; per-tile streams go through ReadFromStream and must restore
    // each tile's blank flag.
    if (p.singleBlock) {
        testing_support::writeFile(temp.file("stream.bin"), bytes);
        TCorvaneBitmap block;
        ASSERT_TRUE(block.Create(700, 1000, p.bits, p.bits == 8 ? palette : nullptr));
        HANDLE file = open("stream.bin", OPEN_EXISTING);
        ASSERT_TRUE(block.ReadFromHandle(file, p.mode));
        CloseHandle(file);
        ASSERT_TRUE(back.CopyFromBitmap(block, SRCCOPY));
    } else {
        ASSERT_TRUE(readStream(back, bytes, p.mode));
        for (std::size_t i = 0; i < image.TileStates[0].size(); ++i) {
            EXPECT_EQ(back.TileStates[0][i].Blank, image.TileStates[0][i].Blank) << i;
        }
    }
    EXPECT_EQ(readRows(back), readRows(image));
}

INSTANTIATE_TEST_SUITE_P(DepthsModesForms, CvunionStreamTest,
                         testing::Values(RoundTrip{1, 0, false}, RoundTrip{4, 2, false},
                                         RoundTrip{8, 2, false}, RoundTrip{24, 0, false},
                                         RoundTrip{24, 2, false}, RoundTrip{1, 2, true},
                                         RoundTrip{4, 0, true}, RoundTrip{8, 0, true},
                                         RoundTrip{24, 2, true}));

TEST_F(CvunionFilesTest, BlankStreamIsHeaderAndFlagsAndBlanksTheReader) {
    TUnionBitmap blank;
    ASSERT_TRUE(blank.Create(1000, 500, 24, nullptr));
    const std::string bytes = streamOf(blank, 2, false);
    // A blank 1000 x 500 image streams as 8 header bytes and one flag byte for each of its 3 x 2
    // tiles, with no pixel blocks.
    EXPECT_EQ(bytes.size(), 8u + 3 * 2);

    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1000, 500, 24, nullptr));
    writePattern(image, 1);
    // Reading the blank stream blanks every tile of an image that had a pattern, rather than
    // skipping them.
    ASSERT_TRUE(readStream(image, bytes, 2));
    const auto rows = readRows(image);
    for (const std::string& row : rows) {
        ASSERT_EQ(row, std::string(rowBytes(image), '\xFF'));
    }
    for (const TTileState& state : image.TileStates[0]) {
        EXPECT_EQ(state.Blank, 1);
    }
}

TEST_F(CvunionFilesTest, DamagedStreamFailsCleanly) {
    // Room for one full tile: tiles read from the stream are swapped out and in again.
    TileBudget::SetLimit(480 * 1440 + 1000);
    TUnionBitmap source;
    ASSERT_TRUE(source.Create(1000, 500, 24, nullptr));
    writePattern(source, 2);
    // Raw blocks, so that the cut lands in a known block: the third is 40 pixels wide.
    const std::string good = streamOf(source, 0, false);
    // The flags end at byte 14: 8 header bytes and one per tile.
    const std::size_t flags = 8 + 6;
    std::string badFlag = good;
    // Tile 4's flag set to 2, a value the reader rejects.
    badFlag[8 + 4] = 2;
    std::string otherGrid = good;
    // A different first header byte makes the stream's grid disagree with this image's.
    otherGrid[0] = 0x00;

    const struct {
        const char* what;
        std::string bytes;
        int tilesKept; // tiles that must hold the source's pixels afterwards
    } cases[] = {
        {"cut in the header", good.substr(0, 6), 0},
        {"cut in the flags", good.substr(0, flags - 1), 0},
        {"a flag of 2", badFlag, 0},
        {"another tile size", otherGrid, 0},
        {"cut in the third block", good.substr(0, flags + 2 * 480 * 480 * 3 + 100), 2},
    };
    for (const auto& c : cases) {
        TUnionBitmap image;
        ASSERT_TRUE(image.Create(1000, 500, 24, nullptr));
        writePattern(image, 9);
        const auto before = readRows(image);
        EXPECT_FALSE(readStream(image, c.bytes, 0)) << c.what;
        const auto after = readRows(image);
        const auto expected = readRows(source);
        // Tiles are read in index order: the ones before the damage hold the source, the ones
        // after it what they had (a raw block cut short may have landed in part).
        for (int y = 0; y < 500; y += 37) {
            // Each fully read tile keeps 1440 bytes of a row, capped at the row length; rows from
            // 480 on lie in the second tile row, which no case reaches.
            const std::size_t kept =
                y < 480 ? std::min<std::size_t>(c.tilesKept * 480 * 3, rowBytes(image)) : 0;
            EXPECT_EQ(after[y].substr(0, kept), expected[y].substr(0, kept)) << c.what << y;
            // For the block cut partway, the bytes after the kept part are not compared in the top
            // tile row.
            if (c.tilesKept == 0 || y >= 480) {
                EXPECT_EQ(after[y].substr(kept), before[y].substr(kept)) << c.what << y;
            }
        }
    }
}

// The rectangle 470 to 990 by 400 to 500 crosses tile columns and the row border at 480; streamed
// alone it reads into a 520 x 100 image whose rows equal the 1560-byte slices of the source
// starting at byte 1410.
TEST_F(CvunionFilesTest, RectangleAcrossTileBordersStreamsAlone) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1000, 1000, 24, nullptr));
    writePattern(image, 3);
    const RECT rect{470, 400, 990, 500};
    HANDLE file = open("rect.bin", CREATE_ALWAYS);
    ASSERT_TRUE(image.WriteRectToStream(file, 2, false, rect));
    CloseHandle(file);

    TUnionBitmap part;
    ASSERT_TRUE(part.Create(520, 100, 24, nullptr));
    file = open("rect.bin", OPEN_EXISTING);
    ASSERT_TRUE(part.ReadFromStream(file, 2, nullptr));
    CloseHandle(file);
    const auto whole = readRows(image);
    const auto rows = readRows(part);
    for (int y = 0; y < 100; ++y) {
        ASSERT_EQ(rows[y], whole[400 + y].substr(470 * 3, 520 * 3)) << y;
    }
}

} // namespace
