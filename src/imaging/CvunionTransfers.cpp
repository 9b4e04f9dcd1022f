// The union bitmap's pixel transfers: blits between device contexts and the tiles, drawing memory
// bitmaps in, and raster transfers from other union bitmaps, whole tiles at a time where the
// positions coincide and row by row elsewhere.

#include "imaging/Cvunion.h"

#include "document/Statusprogress.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The depth pairs (destination from source) the row transfers know.
enum class Pair { OneOne, EightEight, TrueOne, TrueEight, TrueTrue, OneEight, None };

Pair pairOf(int destination, int source) {
    switch (destination * 100 + source) {
    case 101:
        return Pair::OneOne;
    case 808:
        return Pair::EightEight;
    case 2401:
        return Pair::TrueOne;
    case 2408:
        return Pair::TrueEight;
    case 2424:
        return Pair::TrueTrue;
    case 108:
        return Pair::OneEight;
    default:
        return Pair::None;
    }
}

// The raster operations of the row transfers, as bits of a per-pair mask.
constexpr std::array<DWORD, 5> rowOps{SRCCOPY, NOTSRCCOPY, SRCINVERT, SRCAND, SRCPAINT};
constexpr std::uint8_t opCopy = 1, opNot = 2, opInvert = 4, opAnd = 8, opPaint = 16;
constexpr std::uint8_t allOps = opCopy | opNot | opInvert | opAnd | opPaint;

// Which operations act on which pair, in Pair order; the others leave the destination alone.
using OpTable = std::array<std::uint8_t, 6>;
constexpr OpTable fromBitmapOps{allOps, allOps, opCopy | opNot | opInvert | opAnd,
                                allOps, allOps, opAnd};
constexpr OpTable fromUnionOps{opCopy | opNot | opAnd | opPaint,
                               opCopy | opNot | opAnd | opPaint,
                               opNot | opAnd,
                               opCopy,
                               opCopy | opNot | opAnd | opPaint,
                               opAnd};

std::uint8_t opBit(DWORD rasterOp) {
    for (std::size_t i = 0; i < rowOps.size(); ++i) {
        if (rowOps[i] == rasterOp) {
            return static_cast<std::uint8_t>(1u << i);
        }
    }
    return 0;
}

bool acts(const OpTable& table, Pair pair, DWORD rasterOp) {
    return pair != Pair::None && (table[static_cast<std::size_t>(pair)] & opBit(rasterOp)) != 0;
}

// What an 8-bit source brings: its colours for 24-bit destinations, and for 1-bit ones whether a
// value keeps the destination bit under SRCAND.
struct SourceTables {
    std::array<RGBQUAD, 256> colours{};
    std::array<BYTE, 256> keeps{};
};

int bitAt(const BYTE* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void setBit(BYTE* row, int x, int value) {
    const auto mask = static_cast<BYTE>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<BYTE>(value ? row[x >> 3] | mask : row[x >> 3] & ~mask);
}

// Combines `count` pixels from column `srcX` of `source` into column `destX` of `destination`.
// Every source value is first widened to the destination's bytes (a set bit is white, a palette
// index its colour), then `op` joins it with the destination byte.
template <class Op>
void combineRow(Pair pair, Op op, BYTE* destination, int destX, const BYTE* source, int srcX,
                int count, const SourceTables& tables) {
    switch (pair) {
    case Pair::EightEight:
        for (int i = 0; i < count; ++i) {
            destination[destX + i] = op(destination[destX + i], source[srcX + i]);
        }
        break;
    case Pair::TrueTrue: {
        BYTE* d = destination + 3 * static_cast<std::ptrdiff_t>(destX);
        const BYTE* s = source + 3 * static_cast<std::ptrdiff_t>(srcX);
        for (int i = 0; i < 3 * count; ++i) {
            d[i] = op(d[i], s[i]);
        }
        break;
    }
    case Pair::TrueEight:
        for (int i = 0; i < count; ++i) {
            const RGBQUAD& c = tables.colours[source[srcX + i]];
            BYTE* d = destination + 3 * static_cast<std::ptrdiff_t>(destX + i);
            d[0] = op(d[0], c.rgbBlue);
            d[1] = op(d[1], c.rgbGreen);
            d[2] = op(d[2], c.rgbRed);
        }
        break;
    case Pair::TrueOne:
        for (int i = 0; i < count; ++i) {
            const BYTE v = bitAt(source, srcX + i) ? 0xFF : 0x00;
            BYTE* d = destination + 3 * static_cast<std::ptrdiff_t>(destX + i);
            d[0] = op(d[0], v);
            d[1] = op(d[1], v);
            d[2] = op(d[2], v);
        }
        break;
    case Pair::OneOne:
    case Pair::OneEight:
        for (int i = 0; i < count; ++i) {
            const int s =
                pair == Pair::OneOne ? bitAt(source, srcX + i) : tables.keeps[source[srcX + i]];
            const int d = bitAt(destination, destX + i);
            setBit(destination, destX + i, op(static_cast<BYTE>(d), static_cast<BYTE>(s)) & 1);
        }
        break;
    case Pair::None:
        break;
    }
}

void combine(Pair pair, DWORD rasterOp, BYTE* destination, int destX, const BYTE* source, int srcX,
             int count, const SourceTables& tables) {
    switch (rasterOp) {
    case SRCCOPY:
        combineRow(
            pair, [](BYTE, BYTE s) { return s; }, destination, destX, source, srcX, count, tables);
        break;
    case NOTSRCCOPY:
        combineRow(
            pair, [](BYTE, BYTE s) { return static_cast<BYTE>(~s); }, destination, destX, source,
            srcX, count, tables);
        break;
    case SRCINVERT:
        combineRow(
            pair, [](BYTE d, BYTE s) { return static_cast<BYTE>(d ^ s); }, destination, destX,
            source, srcX, count, tables);
        break;
    case SRCAND:
        combineRow(
            pair, [](BYTE d, BYTE s) { return static_cast<BYTE>(d & s); }, destination, destX,
            source, srcX, count, tables);
        break;
    case SRCPAINT:
        combineRow(
            pair, [](BYTE d, BYTE s) { return static_cast<BYTE>(d | s); }, destination, destX,
            source, srcX, count, tables);
        break;
    default:
        break;
    }
}

// Builds the tables of an 8-bit source: for a memory bitmap a destination bit survives SRCAND
// where the colour averages above 127, for a union bitmap where the value is 254 or 255.
SourceTables tablesOf(MorvexBitmap& source, bool byColour) {
    SourceTables tables;
    if (source.BitsPerPixel != 8) {
        return tables;
    }
    source.GetColors(0, 256, tables.colours.data());
    for (std::size_t v = 0; v < tables.keeps.size(); ++v) {
        const RGBQUAD& c = tables.colours[v];
        tables.keeps[v] = byColour ? (c.rgbBlue + c.rgbGreen + c.rgbRed) / 3 > 127 : v >= 254;
    }
    return tables;
}

// A negative coordinate on one side moves the other side's coordinate by as much and shrinks the
// size, so that the same pixels stay paired.
void shiftOrigin(int& negative, int& other, int& size) {
    if (negative < 0) {
        other -= negative;
        size += negative;
        negative = 0;
    }
}

// A clipped rectangle between two images and how its rows combine.
struct RowTransfer {
    int destX, destY, width, height, srcX, srcY;
    Pair pair;
    DWORD rasterOp;
    SourceTables tables;
};

// Runs a transfer row by row through the row access of both images; `sourceRow(y)` yields
// source row y (null when it cannot), and is asked before the destination row is assembled.
template <class Source, class SourceRow>
bool transferRows(TUnionBitmap& destination, Source& source, const RowTransfer& t, bool upwards,
                  SourceRow sourceRow) {
    if (!source.BeginRowAccess()) {
        return false;
    }
    if (!destination.BeginRowAccess()) {
        source.EndRowAccess();
        return false;
    }
    for (int step = 0; step < t.height; ++step) {
        const int k = upwards ? t.height - 1 - step : step;
        const BYTE* from = sourceRow(t.srcY + k);
        BYTE* row = destination.GetRowSpan(t.destY + k, t.destX, t.width);
        if (row && from) {
            combine(t.pair, t.rasterOp, row, t.destX, from, t.srcX, t.width, t.tables);
            destination.PutRowSpan(t.destY + k, t.destX, t.width);
        }
    }
    destination.EndRowAccess();
    source.EndRowAccess();
    return true;
}

// The rectangle (x, y, width, height) of an image of `extent`, clipped to it; empty when nothing
// of it lies inside.
RECT clipTo(int x, int y, int width, int height, LONG extentX, LONG extentY) {
    const RECT clip{
        std::max(x, 0), std::max(y, 0),
        static_cast<LONG>(std::min<long long>(static_cast<long long>(x) + width, extentX)),
        static_cast<LONG>(std::min<long long>(static_cast<long long>(y) + height, extentY))};
    return clip.left < clip.right && clip.top < clip.bottom ? clip : RECT{0, 0, 0, 0};
}

} // namespace

bool TUnionBitmap::BltDC(HDC dc, bool toUnion, int destX, int destY, int width, int height,
                         int srcX, int srcY, DWORD rasterOp) {
    // The union rectangle, and where its corner lies in the device context.
    const int unionX = toUnion ? destX : srcX;
    const int unionY = toUnion ? destY : srcY;
    const int otherX = toUnion ? srcX : destX;
    const int otherY = toUnion ? srcY : destY;
    const RECT clip = clipTo(unionX, unionY, width, height, Width, Height);
    if (Tiles[0].empty() || clip.left >= clip.right) {
        return true;
    }
    for (int row = TileRow(clip.top); row <= TileRow(clip.bottom - 1); ++row) {
        for (int column = TileColumn(clip.left); column <= TileColumn(clip.right - 1); ++column) {
            const int index = row * TilesAcross + column;
            EnsureTile(index, 0);
            // A context of its own, so that tiles busy with row access or another context are
            // reached too.
            HDC tileDC = Tiles[0][index]->CreateDC();
            if (!tileDC) {
                continue;
            }
            const RECT part = TileClip(index, clip, false);
            const RECT& tile = TileRects[0][index];
            const int x = otherX + (part.left - unionX);
            const int y = otherY + (part.top - unionY);
            const int w = part.right - part.left;
            const int h = part.bottom - part.top;
            if (toUnion) {
                BitBlt(tileDC, part.left - tile.left, part.top - tile.top, w, h, dc, x, y,
                       rasterOp);
            } else {
                BitBlt(dc, x, y, w, h, tileDC, part.left - tile.left, part.top - tile.top,
                       rasterOp);
            }
            DeleteDCOnBitmap(tileDC);
            if (toUnion) {
                markWritten(index);
            }
        }
    }
    return true;
}

bool TUnionBitmap::DrawBitmap(int destX, int destY, int width, int height, TCorvaneBitmap& source,
                              int srcX, int srcY, DWORD rasterOp) {
    HDC dc = source.GetDC();
    if (!dc) {
        return DrawBitmapRows(destX, destY, width, height, source, srcX, srcY, rasterOp);
    }
    BltDC(dc, true, destX, destY, width, height, srcX, srcY, rasterOp);
    source.ReleaseDC(dc);
    return true;
}

bool TUnionBitmap::CopyFromBitmap(TCorvaneBitmap& source, DWORD rasterOp) {
    return DrawBitmap(0, 0, source.Width, source.Height, source, 0, 0, rasterOp);
}

bool TUnionBitmap::DrawBitmapRows(int destX, int destY, int width, int height,
                                  TCorvaneBitmap& source, int srcX, int srcY, DWORD rasterOp) {
    if (srcX < 0 || srcY < 0) {
        return false;
    }
    // Columns left of the image are dropped from the rectangle, not drawn further right.
    shiftOrigin(destX, srcX, width);
    shiftOrigin(destY, srcY, height);
    width = std::min({width, Width - destX, source.Width - srcX});
    height = std::min({height, Height - destY, source.Height - srcY});
    if (width <= 0 || height <= 0) {
        return false;
    }
    const Pair pair = pairOf(BitsPerPixel, source.BitsPerPixel);
    if (!acts(fromBitmapOps, pair, rasterOp)) {
        return true;
    }
    const RowTransfer transfer{
        destX, destY, width, height, srcX, srcY, pair, rasterOp, tablesOf(source, true)};
    return transferRows(*this, source, transfer, false, [&](int y) { return source.GetRow(y); });
}

bool TUnionBitmap::BltUnion(int destX, int destY, int width, int height, TUnionBitmap& source,
                            int srcX, int srcY, DWORD rasterOp, StatusProgress* progress) {
    shiftOrigin(srcX, destX, width);
    shiftOrigin(srcY, destY, height);
    shiftOrigin(destX, srcX, width);
    shiftOrigin(destY, srcY, height);
    width = std::min({width, Width - destX, source.Width - srcX});
    height = std::min({height, Height - destY, source.Height - srcY});
    if (width <= 0 || height <= 0) {
        return true;
    }
    if (srcX == destX && srcY == destY) {
        return bltTiles(destX, destY, width, height, source, rasterOp, progress);
    }
    const Pair pair = pairOf(BitsPerPixel, source.BitsPerPixel);
    if (!acts(fromUnionOps, pair, rasterOp)) {
        return true;
    }
    const RowTransfer transfer{
        destX, destY, width, height, srcX, srcY, pair, rasterOp, tablesOf(source, false)};
    // Within one image the source row is copied out before the destination row is assembled in
    // the same buffer, and rows are taken in the order that reads each before it is overwritten.
    const bool self = &source == this;
    std::vector<BYTE> copy(self ? static_cast<std::size_t>(BytesPerLine) : 0);
    return transferRows(*this, source, transfer, self && srcY < destY, [&](int y) {
        const BYTE* from = source.GetRowSpan(y, srcX, width);
        if (from && self) {
            std::memcpy(copy.data(), from, copy.size());
            from = copy.data();
        }
        return from;
    });
}

bool TUnionBitmap::bltTiles(int destX, int destY, int width, int height, TUnionBitmap& source,
                            DWORD rasterOp, StatusProgress* progress) {
    const RECT rect{destX, destY, destX + width, destY + height};
    const int firstColumn = TileColumn(rect.left);
    const int lastColumn = TileColumn(rect.right - 1);
    const int firstRow = TileRow(rect.top);
    const int lastRow = TileRow(rect.bottom - 1);
    if (progress) {
        progress->SetMaximum((lastColumn - firstColumn + 1) * (lastRow - firstRow + 1));
    }
    int done = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int index = row * TilesAcross + column;
            const int sourceIndex = row * source.TilesAcross + column;
            HDC to = GetTileDC(index, 0);
            // Within one image the tile is its own source.
            HDC from = &source == this ? to : source.GetTileDC(sourceIndex, 0);
            const bool ok = to && from;
            if (ok) {
                const RECT part = TileClip(index, rect, false);
                const RECT& tile = TileRects[0][index];
                const RECT& sourceTile = source.TileRects[0][sourceIndex];
                BitBlt(to, part.left - tile.left, part.top - tile.top, part.right - part.left,
                       part.bottom - part.top, from, part.left - sourceTile.left,
                       part.top - sourceTile.top, rasterOp);
                markWritten(index);
            }
            if (from && from != to) {
                source.ReleaseTileDC(from, sourceIndex, 0);
            }
            if (to) {
                ReleaseTileDC(to, index, 0);
            }
            if (!ok) {
                if (progress) {
                    progress->Finish();
                }
                return false;
            }
            if (progress) {
                progress->Step(++done);
            }
        }
    }
    if (progress) {
        progress->Finish();
    }
    return true;
}
