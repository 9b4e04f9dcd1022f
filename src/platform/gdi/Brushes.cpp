/*
 * Turns brush objects into Patterns, tiles of destination pixel values anchored at the brush
 * origin, and creates the brush handles they come from. A solid brush becomes one value and a
 * hatch an 8 by 8 tile built by onHatch. A pattern brush becomes its surface converted value by
 * value to the destination. Colours are converted for the destination surface when the brush is
 * realised, so one brush gives different values on surfaces of different depth or colour table.
 */
#include "platform/gdi/Brushes.h"

#include "platform/gdi/Colour.h"

#include <cstring>

namespace platform::gdi {

namespace {

constexpr std::uint8_t bayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Each line runs through the 8 by 8 tile: horizontal is row 3, vertical is column 4, and the
// diagonals are tested modulo 8. (5,5) lies on the forward diagonal and (2,5) on the back one. Any
// hatch value outside the named cases draws both diagonals.
bool onHatch(int hatch, int x, int y) {
    const bool horizontal = y == 3;
    const bool vertical = x == 4;
    const bool fdiagonal = ((x - y) & 7) == 0;
    const bool bdiagonal = ((x + y) & 7) == 7;
    switch (hatch) {
    case HS_HORIZONTAL:
        return horizontal;
    case HS_VERTICAL:
        return vertical;
    case HS_FDIAGONAL:
        return fdiagonal;
    case HS_BDIAGONAL:
        return bdiagonal;
    case HS_CROSS:
        return horizontal || vertical;
    default:
        return fdiagonal || bdiagonal;
    }
}

} // namespace

Pattern solidPattern(std::uint32_t value) {
    Pattern p;
    p.null = false;
    p.values = {value};
    return p;
}

Pattern realiseBrush(const DcState& state, const BrushObject* brush, const Surface& dst) {
    Pattern p;
    // A missing or null-style brush returns the pattern as constructed; only the paths below clear
    // null.
    if (!brush || brush->style == BS_NULL) {
        return p;
    }
    if (brush->style == BS_SOLID) {
        return solidPattern(penValue(state, dst, brush->colour));
    }
    p.null = false;
    p.origin = state.brushOrigin;
    if (brush->style == BS_HATCHED) {
        p.width = p.height = 8;
        const std::uint32_t fore = penValue(state, dst, brush->colour);
        const std::uint32_t back = penValue(state, dst, state.bkColour);
        const bool opaque = state.bkMode == OPAQUE;
        p.values.resize(64);
        // In transparent background mode a drawn mask is built that is true only on hatch lines,
        // so applyRun leaves the gaps untouched.
        if (!opaque) {
            p.drawn.resize(64);
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool line = onHatch(brush->hatch, x, y);
                p.values[y * 8 + x] = line ? fore : back;
                if (!opaque) {
                    p.drawn[y * 8 + x] = line;
                }
            }
        }
        return p;
    }
    const Surface& src = *brush->pattern;
    p.width = src.width();
    p.height = src.height();
    p.values.resize(static_cast<std::size_t>(p.width) * p.height);
    std::uint32_t monoValues[2] = {};
    // A monochrome source maps 0 to the text colour and 1 to the background colour. When the
    // destination is also monochrome, the bits are copied as they are instead.
    if (src.monoDdb()) {
        monoValues[0] = penValue(state, dst, state.textColour);
        monoValues[1] = penValue(state, dst, state.bkColour);
    }
    // When both surfaces share depth and colour table, indices are copied without any colour
    // lookup.
    const bool sameIndices =
        src.paletted() && !src.monoDdb() && dst.bpp() == src.bpp() && dst.sameTable(src);
    // Dithering applies only to a 1-bit destination reading a colour source it cannot copy by
    // index.
    const bool dither = dst.bpp() == 1 && !src.monoDdb() && !sameIndices;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t v = src.get(x, y);
            std::uint32_t out;
            if (src.monoDdb()) {
                out = dst.monoDdb() ? v : monoValues[v];
            } else if (sameIndices) {
                out = v;
            } else if (dither) {
                const Rgb c = src.colour(v);
                // The weighted brightness is compared against the cell's threshold. A grey of 128
                // gives level 128, which turns white where the cell holds 32 or more, half of the
                // 64 cells.
                const int level = (30 * c.r + 59 * c.g + 11 * c.b) / 100;
                const bool white = level >= 256 - 4 * bayer[y & 7][x & 7];
                out = nearestIndex(dst, white ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
            } else {
                out = exactValue(dst, src.colour(v));
            }
            p.values[static_cast<std::size_t>(y) * p.width + x] = out;
        }
    }
    return p;
}

} // namespace platform::gdi

using namespace platform::gdi;

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto brush = std::make_shared<BrushObject>();
    brush->colour = colour;
    return enter<HBRUSH>(brush);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    // Hatch styles outside the accepted range give a null handle.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        return nullptr;
    }
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_HATCHED;
    brush->hatch = hatch;
    brush->colour = colour;
    return enter<HBRUSH>(brush);
}

HBRUSH CreatePatternBrush(HBITMAP pattern) {
    auto bitmap = find<BitmapObject>(pattern);
    if (!bitmap) {
        return nullptr;
    }
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_PATTERN;
    // The bitmap's surface is copied, so drawing into the bitmap later does not change the brush.
    brush->pattern = std::make_shared<Surface>(*bitmap->surface);
    return enter<HBRUSH>(brush);
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
    if (!packedDib || usage != DIB_RGB_COLORS) {
        return nullptr;
    }
    BITMAPINFOHEADER h;
    // The header is copied out rather than read in place, so the packed DIB may sit at any
    // alignment.
    std::memcpy(&h, packedDib, sizeof h);
    if (h.biSize < sizeof h || h.biCompression != BI_RGB || h.biPlanes != 1) {
        return nullptr;
    }
    const bool topDown = h.biHeight < 0;
    auto surface =
        Surface::create(h.biWidth, topDown ? -h.biHeight : h.biHeight, h.biBitCount, topDown);
    if (!surface) {
        return nullptr;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(packedDib) + h.biSize;
    if (surface->paletted()) {
        // The colour table follows the header, and a biClrUsed of zero or too large means a full
        // table. The pixels start right after the entries copied.
        const std::size_t n = h.biClrUsed && h.biClrUsed < surface->table().size()
                                  ? h.biClrUsed
                                  : surface->table().size();
        std::memcpy(surface->table().data(), bytes, n * sizeof(RGBQUAD));
        for (RGBQUAD& q : surface->table()) {
            q.rgbReserved = 0;
        }
        bytes += n * sizeof(RGBQUAD);
    }
    // The pixels are copied in one block of the surface's byte size, so the packed rows must match
    // the surface's layout.
    std::memcpy(surface->bits(), bytes, surface->byteSize());
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_DIBPATTERNPT;
    brush->pattern = surface;
    return enter<HBRUSH>(brush);
}
