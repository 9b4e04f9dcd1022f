/*
 * Exercises TCorvaneBitmap, a single image held as a toolkit record in Handle, and CVBitmap, a
 * plain bit plane in global memory. Tests write BMP or TIFF fixtures into a per-test temporary
 * folder through save, then load them whole with LoadFromFile or as a rectangle with LoadTile,
 * which also needs the file's FILEINFO. Other tests cover the shared device context and its busy
 * flag, nested row access, fills under a clip region, resizing, copying, block writes and reads
 * through an open file handle, and palette slots. Pixels are checked with toolkit_support helpers
 * that read the record in Handle.
 */
#include "imaging/Cvmemory.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/toolkit/ToolkitTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using fixtures::Bytes;
using fixtures::Colour;

namespace {

// Pure white in RGBQUAD order (blue, green, red, reserved); entries equal to it must still be
// white after loading.
const RGBQUAD white{255, 255, 255, 0};
// A near-white entry with blue 253, green 252 and red 253; the guard test expects it to come back
// white only when the table also holds pure white, and to stay as it is otherwise.
const RGBQUAD parked{253, 252, 253, 0};

// Only the three colour channels are compared, so a differing rgbReserved byte never fails a
// palette check.
bool same(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// An 8-bit BMP whose table entries are replaced as given.
Bytes bmpWithEntries(const std::vector<std::pair<int, RGBQUAD>>& entries) {
    Bytes file = fixtures::bmp({16, 16, 8});
    for (const auto& [index, q] : entries) {
        // Byte 54 is where a BMP's colour table begins, after the 14-byte file header and the
        // 40-byte info header; each entry takes four bytes stored blue, green, red, so entry 5
        // starts at byte 74.
        file[54 + 4 * index] = q.rgbBlue;
        file[54 + 4 * index + 1] = q.rgbGreen;
        file[54 + 4 * index + 2] = q.rgbRed;
    }
    return file;
}

// Gives each test a temporary folder; save writes the bytes under the narrow path and returns the
// wide name that the loaders take.
class CvmemoryTest : public ::testing::Test {
protected:
    String save(const std::string& name, const Bytes& bytes) {
        fixtures::save(folder.file(name), bytes);
        return folder.wide(name);
    }
    testing_support::TempFolder folder;
};

// Each case is loaded both whole and as one full 16 x 16 tile, so both load paths must apply the
// same white guard to the table and must leave every pixel index where the file put it.
TEST_F(CvmemoryTest, WhiteGuardKeepsPureWhiteAndIndices) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, RGBQUAD>> entries;
        std::vector<int> whiteAfter;
        std::vector<int> parkedAfter;
    } cases[] = {
        {"white entries stay white", {{5, white}, {200, white}}, {5, 200}, {}},
        {"a parked entry comes back white beside white", {{5, white}, {9, parked}}, {5, 9}, {}},
        {"a parked entry without white stays", {{9, parked}}, {}, {9}},
    };
    for (const Case& c : cases) {
        for (bool tile : {false, true}) {
            const String name = save("guard.bmp", bmpWithEntries(c.entries));
            TCorvaneBitmap b;
            if (tile) {
                // LoadTile takes the file's size record, so FileInfo has to succeed first; a
                // negative result ends the case.
                FILEINFO info{};
                ASSERT_GE(FileInfo(name.c_str(), &info, FILEINFO_SIZE, 0, nullptr), 0);
                // Origin 0, 0 with the full 16 x 16 size, so this tile covers the whole file.
                ASSERT_TRUE(b.LoadTile(name, 0, info, 0, 16, 16)) << c.what;
            } else {
                ASSERT_TRUE(b.LoadFromFile(name)) << c.what;
            }
            EXPECT_EQ(b.BitsPerPixel, 8);
            // Zero-filled so that any entry GetColors does not write compares as black rather than
            // as stack garbage.
            RGBQUAD table[256] = {};
            b.GetColors(0, 256, table);
            for (int i : c.whiteAfter) {
                EXPECT_TRUE(same(table[i], white)) << c.what << " entry " << i << " tile " << tile;
            }
            for (int i : c.parkedAfter) {
                EXPECT_TRUE(same(table[i], parked)) << c.what << " entry " << i;
            }
            // Loading never changes pixel data: every index is where the file put it.
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    ASSERT_EQ(toolkit_support::valueAt(b.Handle, x, y),
                              static_cast<std::uint32_t>(fixtures::indexAt(x, y, 8)))
                        << c.what;
                }
            }
        }
    }
}

// 16- and 32-bit files come out as 24-bit, 24-bit stays, and 4- and 1-bit files keep their depth;
// every fixture here reports a resolution of 100.
TEST_F(CvmemoryTest, LoadNormalisesDepthAndTakesResolution) {
    struct Case {
        fixtures::BmpLayout layout;
        int depth;
    } cases[] = {
        {{6, 4, 16}, 24}, {{6, 4, 32}, 24}, {{6, 4, 24}, 24}, {{6, 4, 4}, 4}, {{6, 4, 1}, 1},
    };
    for (const Case& c : cases) {
        TCorvaneBitmap b;
        ASSERT_TRUE(b.LoadFromFile(save("d.bmp", fixtures::bmp(c.layout)))) << c.layout.bpp;
        EXPECT_EQ(b.BitsPerPixel, c.depth) << c.layout.bpp;
        EXPECT_EQ(b.Width, 6);
        EXPECT_EQ(b.Height, 4);
        EXPECT_EQ(b.Resolution, 100);
        // Pixel colours are compared only for the 24- and 32-bit sources; the 16-bit fixture is
        // checked for its depth alone.
        if (c.depth == 24 && c.layout.bpp != 16) {
            EXPECT_EQ(toolkit_support::colourAt(b.Handle, 5, 3), fixtures::pattern(5, 3));
        }
    }
    // A file that cannot be opened fails the load and leaves no record behind, so GetBitmapHandle
    // returns null.
    TCorvaneBitmap missing;
    EXPECT_FALSE(missing.LoadFromFile(folder.wide("none.bmp")));
    EXPECT_EQ(missing.GetBitmapHandle(), nullptr);
}

TEST_F(CvmemoryTest, FlippedImagesLoadAndFlipUpsideDown) {
    TCorvaneBitmap b;
    // Flip is set before loading, so rows are stored upside down: row 0 then holds the file's last
    // row, row 4 for a height of 5.
    b.Flip = 1;
    ASSERT_TRUE(b.LoadFromFile(save("f.bmp", fixtures::bmp({3, 5, 24}))));
    EXPECT_EQ(toolkit_support::colourAt(b.Handle, 1, 0), fixtures::pattern(1, 4));
    int changes = 0;
    b.OnChange = [&] {
        ++changes;
    };
    // Turning Flip off puts the rows back in file order and fires OnChange exactly once.
    b.SetFlip(false);
    EXPECT_EQ(toolkit_support::colourAt(b.Handle, 1, 0), fixtures::pattern(1, 0));
    EXPECT_EQ(changes, 1);
}

TEST_F(CvmemoryTest, TilesOfATiffLoadByRectangle) {
    fixtures::tiff(folder.file("t.tif"), {40, 30, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 16});
    FILEINFO info{};
    ASSERT_GE(FileInfo(folder.wide("t.tif").c_str(), &info, FILEINFO_SIZE, 0, nullptr), 0);
    TCorvaneBitmap b;
    // The tile starts at x 32, y 16 and is 8 x 14, so its last pixel (7, 13) is the file's (39,
    // 29), the bottom-right corner of the 40 x 30 image.
    ASSERT_TRUE(b.LoadTile(folder.wide("t.tif"), 32, info, 16, 8, 14));
    EXPECT_EQ(b.Width, 8);
    EXPECT_EQ(b.Height, 14);
    // The resolution comes from the TIFF fixture, 200 here, and is taken over by the tile.
    EXPECT_EQ(b.Resolution, 200);
    EXPECT_EQ(toolkit_support::colourAt(b.Handle, 7, 13), fixtures::pattern(39, 29));
    // An 8-wide tile starting at x 35 would reach x 43, past the 40-pixel width, so the load is
    // refused.
    EXPECT_FALSE(b.LoadTile(folder.wide("t.tif"), 35, info, 16, 8, 14));
}

// GetDC hands out one shared context at a time: a second call while it is out returns null,
// CreateDC gives an extra context, and InUse drops to 0 only once the shared context itself is
// released.
TEST_F(CvmemoryTest, DeviceContextsAndBusyFlag) {
    TCorvaneBitmap b;
    ASSERT_TRUE(b.Create(8, 8, 24, nullptr));
    HDC first = b.GetDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b.GetDC(), nullptr) << "busy";
    // Releasing a null context changes nothing, so the bitmap stays busy.
    b.ReleaseDC(nullptr);
    EXPECT_EQ(b.InUse, 1);
    HDC extra = b.CreateDC();
    ASSERT_NE(extra, nullptr);
    SetPixel(extra, 1, 1, RGB(10, 20, 30));
    b.ReleaseDC(extra);
    b.ReleaseDC(first);
    EXPECT_EQ(b.InUse, 0);
    // Drawing through the extra context reaches the pixels: RGB(10, 20, 30) reads back as red 10,
    // green 20, blue 30.
    EXPECT_EQ(toolkit_support::colourAt(b.Handle, 1, 1), (Colour{10, 20, 30}));
    HDC again = b.GetDC();
    EXPECT_NE(again, nullptr);
    b.ReleaseDC(again);
}

// Row access is counted: nested BeginRowAccess calls share one RowBuffer and one lock on the
// record, and only the matching last EndRowAccess frees the buffer and unlocks.
TEST_F(CvmemoryTest, NestedRowAccessKeepsOneBuffer) {
    TCorvaneBitmap b;
    // With no image there is nothing to lock, so Begin fails and the counter stays at 0.
    EXPECT_FALSE(b.BeginRowAccess()) << "nothing allocated";
    EXPECT_EQ(b.RowAccessCount, 0);
    ASSERT_TRUE(b.Create(5, 3, 8, nullptr));
    const std::uint8_t row[8] = {1, 2, 3, 4, 5};
    // Writes five indices into row 2 straight through the record, before any row access is open;
    // GetRow later reads index 5 at x 4.
    PutBitmapRow(&b.Handle, row, 2, 8);
    ASSERT_TRUE(b.BeginRowAccess());
    HGLOBAL buffer = b.RowBuffer;
    ASSERT_TRUE(b.BeginRowAccess());
    EXPECT_EQ(b.RowBuffer, buffer);
    EXPECT_EQ(b.Handle.LockCount, 1);
    EXPECT_EQ(b.GetRow(2)[4], 5);
    b.EndRowAccess();
    EXPECT_EQ(b.RowBuffer, buffer);
    b.EndRowAccess();
    EXPECT_EQ(b.RowBuffer, nullptr);
    EXPECT_EQ(b.Handle.LockCount, 0);
    // An unmatched EndRowAccess is ignored, and GetRow returns null once access is closed.
    b.EndRowAccess();
    EXPECT_EQ(b.RowAccessCount, 0);
    EXPECT_EQ(b.GetRow(0), nullptr);
}

// A fill writes only inside its rectangle whether or not a clip region is set, and leaves the
// region in place afterwards.
TEST_F(CvmemoryTest, FillRectKeepsTheRegion) {
    for (bool withRegion : {false, true}) {
        TCorvaneBitmap b;
        ASSERT_TRUE(b.Create(10, 10, 8, nullptr));
        HRGN region = CreateEllipticRgn(0, 0, 10, 10);
        if (withRegion) {
            b.SetRegion(region, RGN_SET);
        }
        // The low byte gives index 7; right and bottom are exclusive, so only x 2 to 4 of row 3
        // change, and row 4 stays 0.
        b.FillRect(0x01000007, RECT{2, 3, 5, 4});
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(toolkit_support::valueAt(b.Handle, x, 3), x >= 2 && x < 5 ? 7u : 0u);
        }
        EXPECT_EQ(toolkit_support::valueAt(b.Handle, 3, 4), 0u);
        // GetRegion(false) returns a region the caller deletes while the bitmap keeps its own;
        // GetRegion(true) hands the region over and leaves none behind.
        HRGN after = b.GetRegion(false);
        if (withRegion) {
            ASSERT_NE(after, nullptr);
            EXPECT_TRUE(EqualRgn(after, region));
            DeleteObject(after);
            HRGN removed = b.GetRegion(true);
            EXPECT_NE(removed, nullptr);
            DeleteObject(removed);
            EXPECT_EQ(b.GetRegion(false), nullptr);
        } else {
            EXPECT_EQ(after, nullptr);
        }
        DeleteObject(region);
    }
}

// On an empty bitmap Resize makes a blank record of the depth set by SetBitsPerPixel; a same-size
// resize keeps the pixels, a zero width is refused, and a larger size stretches the old pixels, so
// (3, 1) of the 4 x 3 record lands at (7, 3) of the 8 x 6 one.
TEST_F(CvmemoryTest, ResizeRules) {
    TCorvaneBitmap b;
    int changes = 0;
    b.OnChange = [&] {
        ++changes;
    };
    EXPECT_FALSE(b.Resize(0, 5, false));
    b.SetBitsPerPixel(8);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(b.Resize(4, 3, false)) << "blank record of the current depth";
    EXPECT_EQ(b.Handle.BitsPerPixel, 8);
    const std::uint8_t row[4] = {9, 8, 7, 6};
    PutBitmapRow(&b.Handle, row, 1, 4);
    ASSERT_TRUE(b.Resize(4, 3, true));
    EXPECT_EQ(toolkit_support::valueAt(b.Handle, 3, 1), 6u) << "same size leaves pixels";
    EXPECT_FALSE(b.Resize(0, 3, false));
    // A refused resize leaves Width as it was.
    EXPECT_EQ(b.Width, 4);
    ASSERT_TRUE(b.Resize(8, 6, false));
    EXPECT_EQ(b.Width, 8);
    EXPECT_EQ(toolkit_support::valueAt(b.Handle, 7, 3), 6u);
    EXPECT_EQ(changes, 4);
    // With a record present, SetBitsPerPixel converts it, so the record itself reports 24 bits
    // afterwards.
    b.SetBitsPerPixel(24);
    EXPECT_EQ(b.Handle.BitsPerPixel, 24);
    // FreeImage resets the bitmap's own size and depth fields to 0.
    b.FreeImage();
    EXPECT_EQ(b.Width, 0);
    EXPECT_EQ(b.BitsPerPixel, 0);
}

// CopyFrom takes size, depth and palette from the source through the source's shared context,
// which must be free; a region already set on the destination survives the copy.
TEST_F(CvmemoryTest, CopyFromTakesSizeDepthAndPaletteAndKeepsARegion) {
    RGBQUAD table[256] = {};
    table[3] = RGBQUAD{1, 2, 3, 0};
    TCorvaneBitmap source;
    ASSERT_TRUE(source.Create(6, 4, 8, table));
    source.FillRect(0x01000003, RECT{0, 0, 6, 4});
    TCorvaneBitmap copy;
    ASSERT_TRUE(copy.CopyFrom(source, SRCCOPY));
    EXPECT_EQ(copy.Width, 6);
    EXPECT_EQ(copy.BitsPerPixel, 8);
    // Palette entry 3 is blue 1, green 2, red 3, so a pixel of index 3 reads back as red 3, green
    // 2, blue 1.
    EXPECT_EQ(toolkit_support::colourAt(copy.Handle, 5, 3), (Colour{3, 2, 1}));
    // CopyFrom gives the source's context back when it is done, leaving the source free for later
    // calls.
    EXPECT_EQ(source.InUse, 0) << "the source's context went back";
    HRGN region = CreateRectRgn(1, 1, 2, 2);
    copy.SetRegion(region, RGN_SET);
    ASSERT_TRUE(copy.CopyFrom(source, SRCCOPY));
    HRGN after = copy.GetRegion(false);
    EXPECT_TRUE(EqualRgn(after, region));
    DeleteObject(after);
    DeleteObject(region);
    HDC held = source.GetDC();
    // While the source's shared context is held its GetDC returns null, so the copy fails.
    EXPECT_FALSE(copy.CopyFrom(source, SRCCOPY)) << "a busy source gives no context";
    source.ReleaseDC(held);
}

// Modes 0 and 2 both round-trip a 30 x 20 24-bit image through one open file; the reader needs a
// record of matching size and depth made with Create beforehand.
TEST_F(CvmemoryTest, BlocksRoundTripThroughOpenFiles) {
    for (int mode : {0, 2}) {
        TCorvaneBitmap b;
        ASSERT_TRUE(b.LoadFromFile(save("p.bmp", fixtures::bmp({30, 20, 24}))));
        HANDLE file = CreateFileW(folder.wide("store").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_TRUE(b.WriteToHandle(file, mode));
        // Rewinds so the read starts at the block just written.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        TCorvaneBitmap back;
        ASSERT_TRUE(back.Create(30, 20, 24, nullptr));
        ASSERT_TRUE(back.ReadFromHandle(file, mode));
        for (int y = 0; y < 20; y += 3) {
            EXPECT_EQ(toolkit_support::colourAt(back.Handle, 29, y), fixtures::pattern(29, y));
        }
        // The end of the file is a failed read.
        EXPECT_FALSE(back.ReadFromHandle(file, mode));
        EXPECT_FALSE(b.WriteToHandle(file, 1));
        CloseHandle(file);
    }
}

// Allocate frees any previous image first, then builds a record of the given kind and palette with
// the resolution on both axes; a zero width fails without firing OnChange and still leaves no
// image.
TEST_F(CvmemoryTest, AllocateAndPaletteSlots) {
    RGBQUAD table[256] = {};
    table[200] = RGBQUAD{7, 8, 9, 0};
    TCorvaneBitmap b;
    int changes = 0;
    b.OnChange = [&] {
        ++changes;
    };
    ASSERT_TRUE(b.Allocate(12, 4, 8, TYPE_LOADER, table, 300));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.Handle.AllocationKind, TYPE_LOADER);
    EXPECT_EQ(b.Handle.XResolution, 300);
    EXPECT_EQ(b.Handle.YResolution, 300);
    EXPECT_EQ(b.GetBitmapHandle(), &b.Handle);
    const RGBQUAD entries[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // SetColors writes count entries from the start index, here slots 10 and 11; GetColors fills
    // only the same positions of the caller's table.
    b.SetColors(10, 2, entries);
    RGBQUAD back[256] = {};
    b.GetColors(10, 2, back);
    EXPECT_TRUE(same(back[10], entries[0]));
    EXPECT_TRUE(same(back[11], entries[1]));
    EXPECT_TRUE(same(back[0], RGBQUAD{})) << "only the asked positions are filled";
    b.GetColors(200, 1, back);
    EXPECT_TRUE(same(back[200], table[200]));
    EXPECT_FALSE(b.Allocate(0, 4, 8, TYPE_CONV, nullptr, 96));
    EXPECT_EQ(b.GetBitmapHandle(), nullptr) << "the old image was freed first";
    EXPECT_EQ(changes, 1);
}

// CVBitmap rounds BytesPerLine up to a multiple of 4: 33 one-bit pixels need 5 bytes and take 8,
// and 3 eight-bit pixels take 4.
TEST(CVBitmapTest, PlaneInGlobalMemory) {
    CVBitmap plane;
    ASSERT_TRUE(plane.Create(33, 5, 1));
    EXPECT_EQ(plane.BytesPerLine, 8);
    plane.Fill(0xFF);
    BYTE* bits = plane.Lock();
    ASSERT_NE(bits, nullptr);
    // The last byte of the five-row plane, 8 * 5 - 1, must be filled too.
    EXPECT_EQ(bits[8 * 5 - 1], 0xFF);
    plane.Unlock();
    // Unlock clears Bits, and Free later clears Memory.
    EXPECT_EQ(plane.Bits, nullptr);
    ASSERT_TRUE(plane.Create(3, 3, 8));
    EXPECT_EQ(plane.BytesPerLine, 4);
    plane.Free();
    EXPECT_EQ(plane.Memory, nullptr);
}

} // namespace
