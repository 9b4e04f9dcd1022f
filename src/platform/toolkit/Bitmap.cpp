/*
 * Implements the toolkit's bitmap calls over gdi::Surface. A _BITMAPHANDLE record holds geometry
 * fields and a BitmapData, which owns a shared surface, an optional clip region and a change
 * counter. dataOf is the gate each pixel call passes: it accepts only records that are allocated
 * and have a surface. attachSurface copies a surface's geometry into the record. Calls that write
 * rows or fills, or that hand out writable pixels, increment the counter that changeCount reports.
 * InitBitmap only describes a size; AllocateBitmap must run before the pixel calls succeed.
 */
#include "platform/gdi/Colour.h"
#include "platform/gdi/Objects.h"
#include "platform/toolkit/BitmapData.h"

#include <algorithm>
#include <cstring>

namespace platform::toolkit {

namespace {
long long maxPixels = 1ll << 28;

bool validDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}
} // namespace

void setPixelLimit(long long pixels) {
    maxPixels = pixels;
}

long long pixelLimit() {
    return maxPixels;
}

BitmapData* dataOf(const _BITMAPHANDLE* bitmap) {
    if (!bitmap || !bitmap->Allocated || !bitmap->Data || !bitmap->Data->surface) {
        return nullptr;
    }
    return bitmap->Data;
}

namespace {

// The record's data when its rows lie in one block, top row first.
BitmapData* blockData(const _BITMAPHANDLE* bitmap) {
    BitmapData* data = dataOf(bitmap);
    // Rows form one block only when stored top row first with no padding beyond BytesPerLine, so
    // row n starts at bits() + n * BytesPerLine.
    return data && data->surface->topDown() &&
                   data->surface->stride() == static_cast<std::size_t>(bitmap->BytesPerLine)
               ? data
               : nullptr;
}

} // namespace

BYTE* rowBlock(const _BITMAPHANDLE* bitmap) {
    BitmapData* data = blockData(bitmap);
    if (!data) {
        return nullptr;
    }
    // Counted as a change because the caller may write through the returned pointer.
    ++data->changes;
    return data->surface->bits();
}

std::shared_ptr<const BYTE> heldRowBlock(const _BITMAPHANDLE* bitmap) {
    const BitmapData* data = blockData(bitmap);
    // Shares ownership of the surface while pointing at its bits, so the block stays valid while
    // held even if attachSurface later swaps the record's surface; being read-only, it leaves the
    // count alone.
    return data ? std::shared_ptr<const BYTE>(data->surface, data->surface->bits()) : nullptr;
}

std::uint64_t changeCount(const _BITMAPHANDLE* bitmap) {
    const BitmapData* data = dataOf(bitmap);
    return data ? data->changes : 0;
}

void attachSurface(pBITMAPHANDLE bitmap, std::shared_ptr<gdi::Surface> surface, LONG kind) {
    // A record not yet allocated gets a fresh BitmapData; an allocated one keeps its own, and only
    // the surface is swapped.
    if (!bitmap->Allocated || !bitmap->Data) {
        bitmap->Data = new BitmapData;
    }
    bitmap->Data->surface = std::move(surface);
    // Dropping the region makes later fills cover the whole new surface.
    bitmap->Data->region.reset();
    ++bitmap->Data->changes;
    const gdi::Surface& s = *bitmap->Data->surface;
    bitmap->Allocated = 1;
    bitmap->Width = s.width();
    bitmap->Height = s.height();
    bitmap->BitsPerPixel = s.bpp();
    bitmap->BytesPerLine = static_cast<LONG>(s.stride());
    bitmap->ColorsUsed = static_cast<LONG>(s.table().size());
    bitmap->Order = ORDER_BGR;
    bitmap->AllocationKind = kind;
    bitmap->LockCount = 0;
}

} // namespace platform::toolkit

using platform::toolkit::BitmapData;
using platform::toolkit::dataOf;
namespace gdi = platform::gdi;

namespace {

// Rows are mostly read and written in order, often many records in turn (the tiles of an image
// row), more streams than the processor follows on its own: ask for the next row of this record
// now, so that it is near when its turn comes.
void prefetchNextRow(const gdi::Surface& surface, LONG row, DWORD bytes, bool forWriting) {
    if (row + 1 >= surface.height()) {
        return;
    }
    const std::uint8_t* next = surface.row(static_cast<int>(row) + 1);
    // One prefetch per 64 bytes of the copied length: 300 bytes give offsets 0, 64, 128, 192 and
    // 256.
    for (DWORD at = 0; at < bytes; at += 64) {
        if (forWriting) {
            __builtin_prefetch(next + at, 1);
        } else {
            __builtin_prefetch(next + at, 0);
        }
    }
}

} // namespace

int LockBitmap(pBITMAPHANDLE bitmap) {
    if (!dataOf(bitmap)) {
        return FAILURE;
    }
    // The count guards nothing by itself; UnlockBitmap refuses to take it below zero.
    ++bitmap->LockCount;
    return SUCCESS;
}

int UnlockBitmap(pBITMAPHANDLE bitmap) {
    if (!dataOf(bitmap) || bitmap->LockCount <= 0) {
        return FAILURE;
    }
    --bitmap->LockCount;
    return SUCCESS;
}

int ChangeBitmapViewPerspective(pBITMAPHANDLE dst, pBITMAPHANDLE src, UINT structSize,
                                LONG viewPerspective) {
    // Only an in-place change is accepted: dst must be null or the same record.
    if ((dst && dst != src) || structSize != BITMAPHANDLE_SIZE || !dataOf(src) ||
        (viewPerspective != TOP_LEFT && viewPerspective != BOTTOM_LEFT)) {
        return ERROR_INVALID_ARGUMENT;
    }
    // Flipping the rows turns one view into the other, so the stored order follows the recorded
    // perspective.
    if (src->ViewPerspective != viewPerspective) {
        FlipBitmap(src);
        src->ViewPerspective = viewPerspective;
    }
    return SUCCESS;
}

int AllocateBitmap(pBITMAPHANDLE bitmap, UINT structSize, LONG kind, LONG width, LONG height,
                   int bitsPerPixel, LONG order, const RGBQUAD* palette, LONG viewPerspective,
                   void* data, std::size_t dataSize) {
    if (!bitmap || structSize != BITMAPHANDLE_SIZE || width < 1 || height < 1 ||
        width > platform::toolkit::maxSide || height > platform::toolkit::maxSide ||
        !platform::toolkit::validDepth(bitsPerPixel) || order != ORDER_BGR ||
        (viewPerspective != TOP_LEFT && viewPerspective != BOTTOM_LEFT)) {
        return ERROR_INVALID_ARGUMENT;
    }
    std::shared_ptr<gdi::Surface> surface;
    platform::toolkit::guarded([&] {
        surface = gdi::Surface::create(width, height, bitsPerPixel, true, false, false,
                                       (kind & TYPE_UNCLEARED) == 0);
        return SUCCESS;
    });
    if (!surface) {
        return ERROR_NO_MEMORY;
    }
    if (palette && bitsPerPixel <= 8) {
        // The caller's palette must hold as many entries as the surface table, because the copy
        // takes the table's full size.
        std::copy_n(palette, surface->table().size(), surface->table().begin());
    }
    // Initial pixels are taken only when they cover the whole surface; a shorter buffer is
    // ignored, and the call still succeeds.
    if (data && dataSize >= surface->byteSize()) {
        std::memcpy(surface->bits(), data, surface->byteSize());
    }
    // Resolutions from an earlier allocation survive reallocation; a fresh or non-positive one
    // becomes 150.
    const LONG xres = bitmap->Allocated ? bitmap->XResolution : 0;
    const LONG yres = bitmap->Allocated ? bitmap->YResolution : 0;
    platform::toolkit::attachSurface(bitmap, std::move(surface), kind & ~TYPE_UNCLEARED);
    bitmap->ViewPerspective = viewPerspective;
    bitmap->XResolution = xres > 0 ? xres : 150;
    bitmap->YResolution = yres > 0 ? yres : 150;
    return SUCCESS;
}

HDC CreateDCOnBitmap(pBITMAPHANDLE bitmap) {
    BitmapData* data = dataOf(bitmap);
    if (!data) {
        return nullptr;
    }
    // Drawing through the context writes the bitmap's pixels, so handing one out counts as a
    // change.
    ++data->changes;
    HDC dc = CreateCompatibleDC(nullptr);
    auto object = std::make_shared<gdi::BitmapObject>();
    // The object shares the surface rather than holding its own, so the context draws straight
    // into this bitmap.
    object->surface = data->surface;
    object->dibSection = true;
    HBITMAP handle = gdi::enter<HBITMAP>(object);
    SelectObject(dc, handle);
    // The context keeps the bitmap object alive; no handle to it is ever handed out.
    platform::kernel::removeHandle(handle);
    return dc;
}

BOOL DeleteDCOnBitmap(HDC dc) {
    return DeleteDC(dc);
}

int FillBitmap(pBITMAPHANDLE bitmap, COLORREF colour) {
    BitmapData* data = dataOf(bitmap);
    if (!data) {
        return FAILURE;
    }
    ++data->changes;
    gdi::Surface& s = *data->surface;
    std::uint32_t value;
    if (s.paletted()) {
        // A colour whose top byte is 0x01 names a palette index in its low 16 bits, clamped to
        // valueMask(); any other colour is matched to the nearest palette entry.
        if ((colour & 0xFF000000u) == 0x01000000u) {
            value = std::min<std::uint32_t>(colour & 0xFFFF, s.valueMask());
        } else {
            value = gdi::nearestIndex(s, gdi::rgbOf(colour & 0xFFFFFF));
        }
    } else {
        value = s.packRgb(gdi::rgbOf(colour & 0xFFFFFF));
    }
    std::vector<RECT> rects;
    if (data->region) {
        rects = data->region->intersect(RECT{0, 0, s.width(), s.height()}).rects();
    } else {
        rects.push_back(RECT{0, 0, s.width(), s.height()});
    }
    for (const RECT& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            std::uint8_t* row = s.row(y);
            // At 8 bits a pixel is one byte, so a row span is one memset.
            if (s.bpp() == 8) {
                std::memset(row + r.left, static_cast<int>(value), r.right - r.left);
                continue;
            }
            for (LONG x = r.left; x < r.right; ++x) {
                gdi::Surface::writePixel(row, x, s.bpp(), value);
            }
        }
    }
    return SUCCESS;
}

int FlipBitmap(pBITMAPHANDLE bitmap) {
    BitmapData* data = dataOf(bitmap);
    if (!data) {
        return FAILURE;
    }
    ++data->changes;
    gdi::Surface& s = *data->surface;
    // Rows swap from both ends towards the middle; with height 5, rows 0 and 4 swap, then 1 and 3,
    // and row 2 stays.
    for (int top = 0, bottom = s.height() - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(s.row(top), s.row(top) + s.stride(), s.row(bottom));
    }
    return SUCCESS;
}

void FreeBitmap(pBITMAPHANDLE bitmap) {
    if (!bitmap) {
        return;
    }
    // Data is nulled after the delete, so a second call deletes a null pointer, which does
    // nothing.
    delete bitmap->Data;
    bitmap->Data = nullptr;
    bitmap->Allocated = 0;
    bitmap->LockCount = 0;
}

int GetBitmapColors(pBITMAPHANDLE bitmap, int first, int count, RGBQUAD* colours) {
    BitmapData* data = dataOf(bitmap);
    if (!data || !colours || first < 0 || count < 0) {
        return FAILURE;
    }
    const auto& table = data->surface->table();
    // The copy is clipped to the table: with 16 entries, first 10 and count 10 give 6, which is
    // the value returned.
    const int available = std::max(0, static_cast<int>(table.size()) - first);
    const int n = std::min(count, available);
    std::copy_n(table.begin() + first, n, colours);
    return n;
}

int PutBitmapColors(pBITMAPHANDLE bitmap, int first, int count, const RGBQUAD* colours) {
    BitmapData* data = dataOf(bitmap);
    if (!data || !colours || first < 0 || count < 0) {
        return FAILURE;
    }
    auto& table = data->surface->table();
    const int available = std::max(0, static_cast<int>(table.size()) - first);
    std::copy_n(colours, std::min(count, available), table.begin() + first);
    // Tells the surface its colours changed; the return is SUCCESS, not the number of entries
    // copied.
    data->surface->tableChanged();
    return SUCCESS;
}

LONG GetBitmapRow(pBITMAPHANDLE bitmap, void* buffer, LONG row, DWORD bytes) {
    BitmapData* data = dataOf(bitmap);
    if (!data || !buffer || row < 0 || row >= bitmap->Height) {
        return FAILURE;
    }
    // At most one stored row is copied, and the count copied is returned.
    const DWORD n = std::min<DWORD>(bytes, static_cast<DWORD>(bitmap->BytesPerLine));
    std::memcpy(buffer, data->surface->row(row), n);
    prefetchNextRow(*data->surface, row, n, false);
    return static_cast<LONG>(n);
}

LONG PutBitmapRow(pBITMAPHANDLE bitmap, const void* buffer, LONG row, DWORD bytes) {
    BitmapData* data = dataOf(bitmap);
    if (!data || !buffer || row < 0 || row >= bitmap->Height) {
        return FAILURE;
    }
    ++data->changes;
    const DWORD n = std::min<DWORD>(bytes, static_cast<DWORD>(bitmap->BytesPerLine));
    std::memcpy(data->surface->row(row), buffer, n);
    prefetchNextRow(*data->surface, row, n, true);
    return static_cast<LONG>(n);
}

int InitBitmap(pBITMAPHANDLE bitmap, UINT structSize, LONG width, LONG height, int bitsPerPixel) {
    if (!bitmap || structSize != BITMAPHANDLE_SIZE) {
        return ERROR_INVALID_ARGUMENT;
    }
    // The old pixels are released before the record is zeroed, because zeroing would lose the Data
    // pointer.
    FreeBitmap(bitmap);
    std::memset(bitmap, 0, sizeof *bitmap);
    // memset cleared Allocated, so the pixel calls fail until AllocateBitmap runs; only the
    // geometry is described.
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bitsPerPixel;
    // Rows are padded to whole 32-bit words: width 10 at 24 bits is 240 bits, (240 + 31) / 32 = 8
    // words, so 32 bytes. A negative width counts as 0.
    const long long stride =
        (static_cast<long long>(std::max(width, 0)) * bitsPerPixel + 31) / 32 * 4;
    bitmap->BytesPerLine = static_cast<LONG>(std::min<long long>(stride, INT32_MAX));
    bitmap->ViewPerspective = TOP_LEFT;
    bitmap->Order = ORDER_BGR;
    return SUCCESS;
}
