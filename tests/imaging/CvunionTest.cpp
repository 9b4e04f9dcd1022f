/*
 * Tests TUnionBitmap's tile geometry, swap file, row access, reduced levels, eviction and memory
 * budget. Create lays out four levels of 480-pixel tiles, each level halving the one before, gives
 * each tile a block in one swap file after a 100-byte header, and marks every tile blank. Pixels
 * reach tiles through row access (BeginRowAccess, GetRow or GetRowSpan, PutRow or PutRowSpan,
 * EndRowAccess), tile contexts or the raw record, and must survive being swapped out and in again
 * at every level. A swap file that is absent, cut short or refuses writes must keep tiles in
 * memory, give zeros, or lose no pixels, as each test states.
 */
#include "UnionFixture.h"

#include "platform/kernel/Files.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/resource.h>

using testing_support::readFile;
using testing_support::writeFile;

namespace {

// The expected grid for one image size: columns, rows, and the last tile's rectangle at each
// level.
struct GeometryCase {
    int width, height, bits;
    int across, down;
    RECT lastTile[UnionLevelCount];
};

TEST_F(UnionTest, TilesFollowTheLevelRulesAndTheSwapFileIsLaidOutOnce) {
    // 481 pixels need two columns at level 0 with a one-pixel last tile at 480; each level halves
    // the coordinates, giving 240, 120 and 60.
    const GeometryCase cases[] = {
        {481,
         481,
         24,
         2,
         2,
         {{480, 480, 481, 481}, {240, 240, 241, 241}, {120, 120, 121, 121}, {60, 60, 61, 61}}},
        {1000,
         1000,
         8,
         3,
         3,
         {{960, 960, 1000, 1000},
          {480, 480, 500, 500},
          {240, 240, 250, 250},
          {120, 120, 125, 125}}},
        {1, 1, 1, 1, 1, {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.width);
        TUnionBitmap image;
        ASSERT_TRUE(image.Create(c.width, c.height, c.bits, nullptr));
        EXPECT_EQ(image.TilesAcross, c.across);
        EXPECT_EQ(image.TilesDown, c.down);
        EXPECT_EQ(image.LevelCount, 4);
        const int last = c.across * c.down - 1;
        // Blocks start at byte 100, after the swap header, and follow one another level by level
        // in tile order.
        std::int64_t offset = 100;
        for (int level = 0; level < UnionLevelCount; ++level) {
            const RECT& r = image.TileRects[level][last];
            EXPECT_EQ(r.left, c.lastTile[level].left);
            EXPECT_EQ(r.top, c.lastTile[level].top);
            EXPECT_EQ(r.right, c.lastTile[level].right);
            EXPECT_EQ(r.bottom, c.lastTile[level].bottom);
            for (int index = 0; index <= last; ++index) {
                const RECT& t = image.TileRects[level][index];
                const TTileState& s = image.TileStates[level][index];
                // A block row is the tile width in bits rounded up to whole bytes and then to a
                // multiple of 4: a 40-pixel 8-bit tile takes 40 bytes, a 1-pixel 24-bit one 4.
                const long stride = (((t.right - t.left) * c.bits + 7) / 8 + 3) & ~3;
                EXPECT_EQ(s.BlockSize, static_cast<DWORD>((t.bottom - t.top) * stride));
                EXPECT_EQ(s.SwapOffset, offset);
                EXPECT_EQ(s.Blank, 1);
                offset += s.BlockSize;
            }
        }
        EXPECT_EQ(image.BytesPerLine, ((c.width * c.bits + 7) / 8 + 3) & ~3);
        EXPECT_EQ(residentTiles(image, 0), 0);

        const std::string swap = readFile(native(image.SwapPath));
        ASSERT_EQ(static_cast<std::int64_t>(swap.size()), offset);
        // The header is the four bytes TUH and a zero, then the header size 100, width and height
        // as DWORDs, then the depth as a little-endian 16-bit value at byte 16.
        EXPECT_EQ(swap.substr(0, 4), std::string("TUH\0", 4));
        DWORD header[3];
        std::memcpy(header, swap.data() + 4, sizeof header);
        EXPECT_EQ(header[0], 100u);
        EXPECT_EQ(header[1], static_cast<DWORD>(c.width));
        EXPECT_EQ(header[2], static_cast<DWORD>(c.height));
        EXPECT_EQ(swap[16] | (swap[17] << 8), c.bits);
    }
}

// Indices run row by row, three columns here; points outside the image clamp to the nearest tile,
// so (-5, -5) gives 0 and (5000, 5000) the last, 5.
TEST_F(UnionTest, CoordinatesMapToTiles) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1000, 481, 8, nullptr));
    EXPECT_EQ(image.TileIndex(-5, -5), 0);
    EXPECT_EQ(image.TileIndex(479, 480), 3);
    EXPECT_EQ(image.TileIndex(5000, 5000), 5);
    EXPECT_EQ(image.TileIndexAt(960, 0), 2);
    EXPECT_EQ(image.TileIndexAt(-1, 0), 2); // no tile holds it: the last column
    // The clip is in tile 4's own coordinates: tile 4 spans x 480 to 960 and y 480 to 481, so the
    // rectangle 400 to 600 by 470 to 490 becomes 0 to 120 by 0 to 1.
    const RECT clip = image.TileClip(4, RECT{400, 470, 600, 490}, true);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 120);
    EXPECT_EQ(clip.bottom, 1);
    // Tile 0 ends at x 480, so a rectangle from 600 on has nothing in it and comes back with a
    // right edge of 0.
    EXPECT_EQ(image.TileClip(0, RECT{600, 0, 700, 10}, false).right, 0);
}

// A negative width, 16 bits and a width of 2^21 are refused, and a refused Create leaves no tiles
// and hands out neither a record nor a context.
TEST_F(UnionTest, RefusesSizesAndDepthsItCannotHold) {
    TUnionBitmap image;
    EXPECT_FALSE(image.Create(-1, 10, 8, nullptr));
    EXPECT_FALSE(image.Create(10, 10, 16, nullptr));
    EXPECT_FALSE(image.Create(1 << 21, 10, 8, nullptr));
    EXPECT_TRUE(image.Tiles[0].empty());
    EXPECT_EQ(image.GetBitmapHandle(), nullptr);
    EXPECT_EQ(image.GetDC(), nullptr);
}

// Blank tiles read as the background colour and are never written: after SwapOutAll the swap file
// is byte for byte as Create left it.
TEST_F(UnionTest, BlankTilesShowTheBackgroundAndAreNeverWritten) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(500, 100, 24, nullptr));
    image.SetBackgroundColor(RGB(10, 20, 30));
    const std::string before = readFile(native(image.SwapPath));
    ASSERT_TRUE(image.BeginRowAccess());
    const BYTE* row = image.GetRow(50);
    ASSERT_NE(row, nullptr);
    // 24-bit rows are stored blue first, so RGB(10, 20, 30) reads 30, 20, 10.
    EXPECT_EQ(row[0], 30);
    EXPECT_EQ(row[1], 20);
    EXPECT_EQ(row[2], 10);
    EXPECT_EQ(row[499 * 3], 30);
    image.EndRowAccess();
    // Reading row 50 brought in both tiles of the 500-pixel row.
    EXPECT_EQ(residentTiles(image, 0), 2);
    image.SwapOutAll();
    EXPECT_EQ(residentTiles(image, 0), 0);
    EXPECT_EQ(readFile(native(image.SwapPath)), before);
}

// Row 500 lies in the second tile row of the 3 x 3 grid, so exactly tiles 3, 4 and 5 become
// written and changed, with no undo copy taken.
TEST_F(UnionTest, PutRowMarksExactlyTheTilesOfItsTileRow) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1000, 1000, 8, nullptr));
    ASSERT_TRUE(image.BeginRowAccess());
    std::memset(image.RowBits, 7, image.BytesPerLine);
    image.PutRow(500);
    image.EndRowAccess();
    for (int index = 0; index < 9; ++index) {
        const bool written = index / 3 == 1;
        EXPECT_EQ(image.TileStates[0][index].Blank, written ? 0 : 1) << index;
        EXPECT_EQ(image.TileStates[0][index].Changed, written ? 1 : 0) << index;
        EXPECT_EQ(image.TileStates[0][index].UndoSaved, 0) << index;
    }
    // Rows outside the image and empty spans change nothing.
    ASSERT_TRUE(image.BeginRowAccess());
    // Row 1000 is one past the last row of a 1000-high image.
    EXPECT_EQ(image.GetRow(1000), nullptr);
    image.PutRow(-1);
    image.PutRowSpan(100, 10, 0);
    image.EndRowAccess();
    EXPECT_EQ(image.TileStates[0][0].Blank, 1);
    EXPECT_EQ(image.GetRow(0), nullptr); // row access is closed
}

// Fetching each reduced-level tile through a context builds it and marks it fresh; the bytes of
// every tile at every level must then match after all are swapped out and brought back.
TEST_F(UnionTest, TilesSurviveSwappingAtEveryLevel) {
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        TUnionBitmap image;
        ASSERT_TRUE(image.Create(700, 530, bits, nullptr));
        writePattern(image, static_cast<unsigned>(bits));
        const auto rows = readRows(image);
        std::vector<std::string> tiles[UnionLevelCount];
        for (int level = 1; level < UnionLevelCount; ++level) {
            for (int index = 0; index < 4; ++index) {
                HDC dc = image.GetTileDC(index, level);
                ASSERT_NE(dc, nullptr);
                image.ReleaseTileDC(dc, index, level);
                EXPECT_EQ(image.TileStates[level][index].Fresh, 1);
                EXPECT_EQ(image.TileStates[level][index].Blank, 0);
            }
        }
        for (int level = 0; level < UnionLevelCount; ++level) {
            for (int index = 0; index < 4; ++index) {
                TCorvaneBitmap* tile = image.Tile(index, level);
                std::string bytes(image.TileStates[level][index].BlockSize, '\0');
                tile->GetRows(bytes.data(), tile->GetBitmapHandle()->BytesPerLine, false);
                tiles[level].push_back(bytes);
            }
        }
        image.SwapOutAll();
        for (int level = 0; level < UnionLevelCount; ++level) {
            EXPECT_EQ(residentTiles(image, level), 0);
            for (int index = 0; index < 4; ++index) {
                image.EnsureTile(index, level);
                TCorvaneBitmap* tile = image.Tile(index, level);
                std::string bytes(image.TileStates[level][index].BlockSize, '\0');
                tile->GetRows(bytes.data(), tile->GetBitmapHandle()->BytesPerLine, false);
                EXPECT_EQ(bytes, tiles[level][index]) << "level " << level << " tile " << index;
            }
        }
        image.SwapOutAll();
        // Level 0 still reads as before after everything went out twice.
        EXPECT_EQ(readRows(image), rows);
    }
}

// Changes made through a tile context, or straight into the record of a tile just brought back in,
// are kept when that tile is swapped out again.
TEST_F(UnionTest, DrawingOnATileBroughtBackFromSwapIsKept) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(480, 480, 24, nullptr));
    writePattern(image, 5);
    image.SwapOutAll();
    for (int level : {0, 1}) {
        HDC dc = image.GetTileDC(0, level);
        SetPixel(dc, 3, 4, RGB(1, 2, 3));
        image.ReleaseTileDC(dc, 0, level);
        image.SwapOutAll();
        dc = image.GetTileDC(0, level);
        EXPECT_EQ(GetPixel(dc, 3, 4), RGB(1, 2, 3)) << level;
        image.ReleaseTileDC(dc, 0, level);
    }
    // The raw record is as open to change as a device context.
    image.SwapOutAll();
    image.EnsureTile(0, 0);
    const BYTE dark[3] = {0, 0, 0};
    // Overwrites only the first pixel of row 9; byte 3, the next pixel, must keep its pattern
    // value.
    PutBitmapRow(image.GetBitmapHandle(), dark, 9, sizeof dark);
    image.SwapOutAll();
    ASSERT_TRUE(image.BeginRowAccess());
    EXPECT_EQ(image.GetRow(9)[0], 0);
    EXPECT_EQ(image.GetRow(9)[3], patternByte(9, 3, 5));
    image.EndRowAccess();
}

// A level is rebuilt from the base only when a base tile changed since it was built: after the red
// fill and one build, UpdateLevelFromBase has nothing to do with either flag.
TEST_F(UnionTest, ReducedLevelsAreRebuiltOnlyAfterAChange) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(480, 480, 24, nullptr));
    image.FillRect(RGB(255, 0, 0), RECT{0, 0, 480, 480});
    HDC dc = image.GetTileDC(0, 2);
    EXPECT_EQ(GetPixel(dc, 60, 60), RGB(255, 0, 0));
    image.ReleaseTileDC(dc, 0, 2);
    EXPECT_FALSE(image.UpdateLevelFromBase(0, 2, false));
    EXPECT_FALSE(image.UpdateLevelFromBase(0, 2, true)); // fresh

    // Painting the left half blue marks base tile 0 changed and level 2 stale; the 60-pixel
    // level-3 tile then shows blue at x 10 and red at x 50, split at 30.
    image.FillRect(RGB(0, 0, 255), RECT{0, 0, 240, 480});
    EXPECT_EQ(image.TileStates[0][0].Changed, 1);
    EXPECT_EQ(image.TileStates[2][0].Fresh, 0);
    dc = image.CreateTileDC(0, 3);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 50, 10), RGB(255, 0, 0));
    DeleteDCOnBitmap(dc);

    // A forced rebuild of level 2 takes the change mark; the cascade still follows the change
    // through level 1 rather than stretching a stale level 1 into level 3.
    image.FillRect(RGB(0, 255, 0), RECT{0, 0, 480, 480});
    dc = image.GetTileDC(0, 2);
    image.ReleaseTileDC(dc, 0, 2);
    dc = image.CreateTileDC(0, 3);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 255, 0));
    DeleteDCOnBitmap(dc);
    dc = image.CreateTileDC(0, 1);
    EXPECT_EQ(GetPixel(dc, 200, 10), RGB(0, 255, 0));
    DeleteDCOnBitmap(dc);
}

// Residents are kept oldest first, and EnsureTile on a resident tile does not move it, so tile 0
// is still the oldest and goes first.
TEST_F(UnionTest, EvictionTakesTheOldestResidentTileThatIsNotBusy) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(480 * 4, 480, 8, nullptr));
    for (int index = 0; index < 4; ++index) {
        image.EnsureTile(index, 0);
    }
    image.EnsureTile(0, 0); // use does not restamp
    ASSERT_TRUE(image.EvictOne(0));
    EXPECT_FALSE(image.IsTileLoaded(0, 0));
    // One bubble step leaves [2, 3, 1]: the busy last entry gives way to the one before it.
    image.Tile(1, 0)->InUse = 1;
    ASSERT_TRUE(image.EvictOne(0));
    EXPECT_TRUE(image.IsTileLoaded(1, 0));
    EXPECT_TRUE(image.IsTileLoaded(2, 0));
    EXPECT_FALSE(image.IsTileLoaded(3, 0));
    image.Tile(2, 0)->InUse = 1;
    EXPECT_FALSE(image.EvictOne(0)); // every resident tile is busy
    // Forced out anyway, outstanding device contexts and all.
    image.SwapOutLevel(0);
    EXPECT_EQ(residentTiles(image, 0), 0);
    // Forced eviction also clears the InUse flag of a busy tile.
    EXPECT_EQ(image.Tile(1, 0)->InUse, 0);
}

// The grid is 3 x 12 tiles; walking every seventh row pins tiles through the active list, with at
// most capacity + 1 = 17 busy at once, and that many are reached.
TEST_F(UnionTest, RowTransfersPinAtMostTheActiveListsCapacityPlusOne) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(3 * 480, 12 * 480, 8, nullptr));
    const int capacity = 3 * 4 + 4;
    ASSERT_TRUE(image.BeginRowAccess());
    int most = 0;
    for (int y = 0; y < image.Height; y += 7) {
        image.GetRow(y);
        const int pinned = static_cast<int>(std::count_if(
            image.Tiles[0].begin(), image.Tiles[0].end(), [](auto* t) { return t->InUse; }));
        most = std::max(most, pinned);
        ASSERT_LE(pinned, capacity + 1);
    }
    EXPECT_EQ(most, capacity + 1);
    // A nested Begin and its End leave RowBits in place; only the outer End releases it, and an
    // extra End changes nothing.
    ASSERT_TRUE(image.BeginRowAccess()); // nested
    image.EndRowAccess();
    EXPECT_NE(image.RowBits, nullptr);
    image.EndRowAccess();
    image.EndRowAccess(); // unbalanced: no effect
    EXPECT_EQ(image.RowAccessCount, 0);
    EXPECT_EQ(image.RowBits, nullptr);
    for (auto* tile : image.Tiles[0]) {
        EXPECT_EQ(tile->InUse, 0);
        // Tiles never brought in have depth 0 and no record to check.
        EXPECT_TRUE(tile->BitsPerPixel == 0 || tile->GetBitmapHandle()->LockCount == 0);
    }
}

// Both images share one budget of three 8-bit tiles; each random span is compared with a model
// before it is overwritten, so a lost swap shows up as a mismatch.
TEST_F(UnionTest, ATinyBudgetKeepsSwappingAndLosesNothing) {
    TileBudget::SetLimit(3 * 480 * 480); // three 8-bit tiles for all images together
    std::mt19937 random(7);
    TUnionBitmap first;
    TUnionBitmap second;
    ASSERT_TRUE(first.Create(1500, 1000, 8, nullptr));
    ASSERT_TRUE(second.Create(1000, 1500, 8, nullptr));
    std::vector<std::string> model[2];
    for (TUnionBitmap* image : {&first, &second}) {
        // Background index 0xFF, so the model starts every row as 0xFF bytes.
        image->SetBackgroundColor(0x01000000 | 0xFF);
        model[image == &second].assign(image->Height, std::string(rowBytes(*image), '\xff'));
    }
    for (int round = 0; round < 300; ++round) {
        const int which = static_cast<int>(random() % 2);
        TUnionBitmap& image = which ? second : first;
        const int y = static_cast<int>(random() % image.Height);
        const int x = static_cast<int>(random() % image.Width);
        // The width is 1 to Width - x, so a span never runs past the row.
        const int width = static_cast<int>(random() % (image.Width - x)) + 1;
        ASSERT_TRUE(image.BeginRowAccess());
        // GetRowSpan returns the whole row buffer; the span starts at byte x, one byte a pixel at
        // 8 bits.
        BYTE* row = image.GetRowSpan(y, x, width);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(row) + x, width),
                  model[which][y].substr(x, width));
        std::memset(row + x, round & 0xFF, width);
        image.PutRowSpan(y, x, width);
        image.EndRowAccess();
        std::memset(model[which][y].data() + x, round & 0xFF, width);
        // Only the tiles a row transfer pins (four here) may stand beyond the budget.
        ASSERT_LE(TileBudget::Used(), TileBudget::Limit() + 4 * 480 * 480);
    }
    EXPECT_EQ(readRows(first), model[0]);
    EXPECT_EQ(readRows(second), model[1]);
}

// At 38400 x 38400 and 24 bits the last tile's block lies beyond 2^32 bytes; the first and last
// rows must read back after a swap, so offsets are kept apart rather than wrapping.
TEST_F(UnionTest, OffsetsPastFourGigabytesKeepTilesApart) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(38400, 38400, 24, nullptr));
    const int last = image.TilesAcross * image.TilesDown - 1;
    EXPECT_GT(image.TileStates[0][last].SwapOffset, std::int64_t{1} << 32);
    ASSERT_TRUE(image.BeginRowAccess());
    for (int y : {0, 38399}) {
        for (std::size_t i = 0; i < rowBytes(image); ++i) {
            image.RowBits[i] = patternByte(y, i, 3);
        }
        image.PutRow(y);
    }
    image.EndRowAccess();
    image.SwapOutAll();
    ASSERT_TRUE(image.BeginRowAccess());
    for (int y : {0, 38399}) {
        const BYTE* row = image.GetRow(y);
        // Every 997th byte is sampled to keep the check short.
        for (std::size_t i = 0; i < rowBytes(image); i += 997) {
            ASSERT_EQ(row[i], patternByte(y, i, 3)) << y << " " << i;
        }
    }
    image.EndRowAccess();
}

// Create makes five files in the temporary folder, the swap file among them; Clear and destruction
// delete them all, while Clear keeps SwapPath so that the next Create reuses the name.
TEST_F(UnionTest, ClearAndDestructionRemoveTheSwapAndUndoFiles) {
    String path;
    {
        TUnionBitmap image;
        image.Clear(); // never created: nothing to do
        ASSERT_TRUE(image.Create(100, 100, 8, nullptr));
        path = image.SwapPath;
        EXPECT_EQ(files().size(), 5u);
        EXPECT_TRUE(files().count(native(path).substr(temp.path().size() + 1)));
        image.Clear();
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(image.SwapPath, path);
        ASSERT_TRUE(image.Create(100, 100, 8, nullptr));
        EXPECT_EQ(image.SwapPath, path); // the same name again
        EXPECT_EQ(files().size(), 5u);
    }
    EXPECT_TRUE(files().empty());
}

// A name another file already holds is passed over, and that file is left intact; for undo files
// the generation after the underscore moves from 0 to 1 when any file of generation 0 exists.
TEST_F(UnionTest, NamesOtherProcessesUseAreNeverTruncated) {
    TUnionBitmap image;
    const std::string taken = native(image.SwapPath);
    writeFile(taken, "someone else's");
    ASSERT_TRUE(image.Create(100, 100, 8, nullptr));
    const std::string ours = native(image.SwapPath);
    EXPECT_NE(ours, taken);
    EXPECT_EQ(readFile(taken), "someone else's");

    // Undo files move to the next generation when one of theirs is taken.
    image.Clear();
    writeFile(ours + "2_0.undo", "theirs too");
    ASSERT_TRUE(image.Create(100, 100, 8, nullptr));
    EXPECT_EQ(native(image.UndoManager->FileNames()[0]), ours + "0_1.undo");
    EXPECT_EQ(native(image.UndoManager->FileNames()[2]), ours + "2_1.undo");
    EXPECT_EQ(readFile(ours + "2_0.undo"), "theirs too");
    image.Clear();
    EXPECT_EQ(files().size(), 2u); // only the other owners' files remain
}

// With the folder removed Create still succeeds but has no swap file, so SwapOutAll keeps both
// tiles in memory; the folder is made again afterwards.
TEST_F(UnionTest, MissingSwapFileKeepsTilesResident) {
    TUnionBitmap image;
    std::filesystem::remove_all(temp.path());
    ASSERT_TRUE(image.Create(960, 10, 8, nullptr));
    EXPECT_EQ(image.SwapFile, INVALID_HANDLE_VALUE);
    writePattern(image, 1);
    image.SwapOutAll();
    EXPECT_EQ(residentTiles(image, 0), 2);
    std::filesystem::create_directory(temp.path());
}

// Cutting the swap file to 200 bytes leaves tile 0's block, which starts at 100, short; the failed
// read gives a zeroed tile, so byte 1400 of row 9 reads 0.
TEST_F(UnionTest, ATileThatCannotBeReadBackComesBackZeroed) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(480, 10, 24, nullptr));
    writePattern(image, 2);
    image.SwapOutAll();
    std::filesystem::resize_file(native(image.SwapPath), 200); // the block is cut short
    EXPECT_FALSE(image.LoadTileFromSwap(0, image.BackgroundColor, 0, nullptr));
    ASSERT_TRUE(image.BeginRowAccess());
    EXPECT_EQ(image.GetRow(9)[1400], 0);
    image.EndRowAccess();
}

// A swap file that refuses a block (here: past the process's file size limit) loses no pixels:
// the evicted tile comes back from memory, and is written once the file takes it again.
TEST_F(UnionTest, ATileWhoseBlockCannotBeWrittenKeepsItsPixels) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(480, 960, 24, nullptr));
    writePattern(image, 5);
    const auto written = readRows(image);
    // Lowers the file size limit to tile 1's offset and ignores SIGXFSZ, so the write past it
    // fails with an error instead of ending the process.
    rlimit usual{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &usual), 0);
    const auto refused = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = usual;
    small.rlim_cur = static_cast<rlim_t>(image.TileStates[0][1].SwapOffset);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    image.SwapOutAll(); // tile 0's block fits below the limit, tile 1's does not
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &usual), 0);
    std::signal(SIGXFSZ, refused);
    EXPECT_EQ(residentTiles(image, 0), 0);
    EXPECT_EQ(readRows(image), written);
    // With the usual limit back, this SwapOutAll writes tile 1's block.
    image.SwapOutAll();
    std::ifstream swap(native(image.SwapPath), std::ios::binary);
    std::string block(image.TileStates[0][1].BlockSize, '\0');
    swap.seekg(image.TileStates[0][1].SwapOffset);
    ASSERT_TRUE(swap.read(block.data(), static_cast<std::streamsize>(block.size())));
    EXPECT_NE(block, std::string(block.size(), '\0')); // the block is in the file now
    EXPECT_EQ(readRows(image), written);
}

// An 8-bit image with background index 9: SetColors on the image reaches each tile's own table,
// GetDC pins a tile so a second call returns null, and RegionHolder is a 1-bit image of the full
// width.
TEST_F(UnionTest, PaletteAndWholeImageCalls) {
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = RGBQUAD{static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), 0};
    }
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(300, 200, 8, palette));
    image.SetBackgroundColor(0x01000000 | 9); // a palette index
    ASSERT_NE(image.GetBitmapHandle(), nullptr);
    EXPECT_EQ(image.GetBitmapHandle()->Width, 300);
    const RGBQUAD grey{50, 50, 50, 0};
    image.SetColors(9, 1, &grey);
    RGBQUAD back[256] = {};
    image.GetColors(8, 2, back);
    // Entry 8 keeps its starting value, blue 8 from the table given to Create.
    EXPECT_EQ(back[8].rgbBlue, 8);
    EXPECT_EQ(back[9].rgbGreen, 50);
    RGBQUAD tileColours[256] = {};
    image.Tile(0, 0)->GetColors(9, 1, tileColours);
    EXPECT_EQ(tileColours[9].rgbGreen, 50);
    HDC dc = image.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(image.GetDC(), nullptr); // the tile is busy
    image.ReleaseDC(dc);
    ASSERT_NE(image.RegionHolder, nullptr);
    EXPECT_EQ(image.RegionHolder->Width, 300);
    EXPECT_EQ(image.RegionHolder->BitsPerPixel, 1);
}

// ParseSize takes plain digits or one k, M or g suffix as powers of 1024; empty text, a two-letter
// suffix, a sign and a value past the size_t range give no result.
TEST(TileBudgetSize, ParsesBytesAndSuffixes) {
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {"4096", 4096},
        {"512M", std::size_t{512} << 20},
        {"2g", std::size_t{2} << 30},
        {"64k", 65536},
        {"", std::nullopt},
        {"12MB", std::nullopt},
        {"-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(TileBudget::ParseSize(text), expected) << text;
    }
}

} // namespace
