/*
 * Keeps an optional clip region on each bitmap's toolkit data and moves regions between bitmap and
 * device coordinates through an RGNXFORM scale and offset. Setting a region maps it into bitmap
 * space, clips it to the bitmap and combines it with the stored one. Reading and framing map the
 * stored region back to device space. The public entries reject a handle without toolkit data, a
 * null transform, and a transform with any scalar that is not positive.
 */
#include "platform/gdi/Objects.h"
#include "platform/toolkit/BitmapData.h"

#include <vector>

namespace platform::toolkit {

namespace {

using gdi::Region;

// All four scalars must be positive because mapping divides by the denominators one way and by the
// numerators the other. A zero would divide by zero, and a negative would flip rectangle edges.
bool validTransform(const RGNXFORM* xform) {
    return xform && xform->XScalarNum > 0 && xform->XScalarDen > 0 && xform->YScalarNum > 0 &&
           xform->YScalarDen > 0;
}

bool isIdentity(const RGNXFORM& x) {
    return x.XScalarNum == x.XScalarDen && x.YScalarNum == x.YScalarDen && x.XOffset == 0 &&
           x.YOffset == 0;
}

// Every rectangle edge mapped through one function of (value, num, den, offset).
template <typename F> Region mapped(const Region& region, const RGNXFORM& x, F edge) {
    // Each rectangle is mapped edge by edge and the region is rebuilt with Region::fromRects.
    std::vector<RECT> rects;
    for (const RECT& r : region.rects()) {
        rects.push_back(RECT{edge(r.left, x.XScalarNum, x.XScalarDen, x.XOffset),
                             edge(r.top, x.YScalarNum, x.YScalarDen, x.YOffset),
                             edge(r.right, x.XScalarNum, x.XScalarDen, x.XOffset),
                             edge(r.bottom, x.YScalarNum, x.YScalarDen, x.YOffset)});
    }
    return Region::fromRects(rects);
}

// Regions pass unchanged through the identity, so that they come back exactly as they were set.
Region toDevice(const Region& region, const RGNXFORM& x) {
    if (isIdentity(x)) {
        return region;
    }
    // Computes v * num / den + offset in 64 bits so the product cannot overflow LONG midway. With
    // num 2, den 1 and offset 10, a left edge of 5 becomes 20. The division truncates toward zero.
    return mapped(region, x, [](LONG v, LONG num, LONG den, LONG offset) {
        return static_cast<LONG>(static_cast<long long>(v) * num / den + offset);
    });
}

// This is the inverse of toDevice: (v - offset) * den / num, clipped to the box 0..Width by
// 0..Height. With num 2, den 1 and offset 10, a device edge of 20 maps back to 5. Under the
// identity, a region already inside the box is returned as given, so no rebuild alters it.
Region toBitmap(const Region& region, const RGNXFORM& x, const _BITMAPHANDLE& bitmap) {
    const RECT bounds{0, 0, bitmap.Width, bitmap.Height};
    if (isIdentity(x)) {
        const RECT box = region.box();
        const bool inside = box.left >= 0 && box.top >= 0 && box.right <= bounds.right &&
                            box.bottom <= bounds.bottom;
        return inside ? region : region.intersect(bounds);
    }
    return mapped(region, x,
                  [](LONG v, LONG num, LONG den, LONG offset) {
                      return static_cast<LONG>((static_cast<long long>(v) - offset) * den / num);
                  })
        .intersect(bounds);
}

int combineInto(pBITMAPHANDLE bitmap, const Region& incoming, UINT mode) {
    BitmapData* data = dataOf(bitmap);
    static constexpr int gdiModes[] = {0, RGN_COPY, RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF};
    // Modes outside RGN_SET..RGN_ANDNOT_REGION are refused before mode is used to index gdiModes.
    // RGN_SET takes the incoming region as it is. Every other mode combines it with the stored
    // region, or with a default-constructed Region when none is stored.
    if (mode < RGN_SET || mode > RGN_ANDNOT_REGION) {
        return ERROR_INVALID_ARGUMENT;
    }
    Region result = mode == RGN_SET ? incoming
                                    : Region::combine(data->region.value_or(Region{}), incoming,
                                                      gdiModes[mode]);
    // An empty region stays a region: a fill through it must touch nothing.
    data->region = std::move(result);
    return SUCCESS;
}

} // namespace

} // namespace platform::toolkit

using platform::toolkit::BitmapData;
using platform::toolkit::dataOf;
namespace gdi = platform::gdi;

// Returns true whenever a region is stored, even an empty one, since combineInto keeps an empty
// result as a region.
BOOL BitmapHasRgn(pBITMAPHANDLE bitmap) {
    BitmapData* data = dataOf(bitmap);
    return data && data->region ? TRUE : FALSE;
}

int FreeBitmapRgn(pBITMAPHANDLE bitmap) {
    BitmapData* data = dataOf(bitmap);
    if (!data) {
        return FAILURE;
    }
    data->region.reset();
    return SUCCESS;
}

// Always hands out a new object registered through gdi::enter, holding the stored region mapped to
// device space. With no stored region, the object's region stays as RegionObject constructs it.
int GetBitmapRgnHandle(pBITMAPHANDLE bitmap, const RGNXFORM* xform, HRGN* region) {
    BitmapData* data = dataOf(bitmap);
    if (!data || !region || !platform::toolkit::validTransform(xform)) {
        return ERROR_INVALID_ARGUMENT;
    }
    auto object = std::make_shared<gdi::RegionObject>();
    if (data->region) {
        object->region = platform::toolkit::toDevice(*data->region, *xform);
    }
    *region = gdi::enter<HRGN>(object);
    return SUCCESS;
}

// A handle that gdi::find does not know is reported as an invalid argument. The region is mapped
// into bitmap space and clipped before it is combined.
int SetBitmapRgnHandle(pBITMAPHANDLE bitmap, const RGNXFORM* xform, HRGN region, UINT mode) {
    auto object = gdi::find<gdi::RegionObject>(region);
    if (!dataOf(bitmap) || !object || !platform::toolkit::validTransform(xform)) {
        return ERROR_INVALID_ARGUMENT;
    }
    return platform::toolkit::combineInto(
        bitmap, platform::toolkit::toBitmap(object->region, *xform, *bitmap), mode);
}

int SetBitmapRgnRect(pBITMAPHANDLE bitmap, const RGNXFORM* xform, const RECT* rect, UINT mode) {
    if (!dataOf(bitmap) || !rect || !platform::toolkit::validTransform(xform)) {
        return ERROR_INVALID_ARGUMENT;
    }
    return platform::toolkit::combineInto(
        bitmap, platform::toolkit::toBitmap(gdi::Region(*rect), *xform, *bitmap), mode);
}

// Only paletted surfaces yield a palette. The LOGPALETTE header and its entries share one byte
// buffer. Each table entry, stored blue-green-red in RGBQUAD, is reordered to red-green-blue with
// zero flags.
HPALETTE CreatePaintPalette(HDC, pBITMAPHANDLE bitmap) {
    BitmapData* data = dataOf(bitmap);
    if (!data || !data->surface->paletted()) {
        return nullptr;
    }
    const auto& table = data->surface->table();
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + table.size() * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        palette->palPalEntry[i] =
            PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    }
    return CreatePalette(palette);
}

// Marching ants: boundary pixels alternate black and white in runs of four along x + y, and the
// pattern number shifts the runs so that successive patterns crawl.
int FrameBitmapRgn(HDC dc, pBITMAPHANDLE bitmap, const RGNXFORM* xform, UINT pattern) {
    BitmapData* data = dataOf(bitmap);
    // pattern is limited to 0..7, the length of one black-and-white cycle.
    if (!data || !data->region || !platform::toolkit::validTransform(xform) || pattern > 7) {
        return ERROR_INVALID_ARGUMENT;
    }
    const gdi::Region region = platform::toolkit::toDevice(*data->region, *xform);
    auto inside = [&](int x, int y) {
        return region.contains(x, y);
    };
    auto mark = [&](LONG x, LONG y) {
        // A pixel whose four neighbours are all inside is interior and is not drawn.
        if (inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)) {
            return;
        }
        // With pattern 0, x + y of 0..3 is black and 4..7 is white. Pattern 1 makes 0..2 and 7
        // black, shifting each run back by one pixel.
        const bool dark = ((x + y + static_cast<LONG>(pattern)) & 7) < 4;
        SetPixel(dc, x, y, dark ? RGB(0, 0, 0) : RGB(255, 255, 255));
    };
    // Only a rectangle's own border can lie on the region's outline.
    for (const RECT& r : region.rects()) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            const bool fullRow = y == r.top || y == r.bottom - 1;
            // Top and bottom rows visit every column; other rows visit the left column and then
            // jump to right - 1. For left 0 and right 5, a middle row marks x 0 and 4. A
            // one-pixel-wide rectangle marks its single column once.
            for (LONG x = r.left; x < r.right;
                 x = fullRow || x == r.right - 1 ? x + 1 : r.right - 1) {
                mark(x, y);
            }
        }
    }
    return SUCCESS;
}
