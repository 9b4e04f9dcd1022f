// The union bitmap's model: construction, the tile grid and its tables, the swap file, palette,
// whole-image device contexts and geometry.

#include "imaging/Cvunion.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

namespace {

// Tile blocks start this many bytes into the swap file; the header actually written is 18 bytes.
constexpr int swapHeaderLength = 100;
// Names tried when the swap file's name turns out to be taken at creation.
constexpr int swapNameAttempts = 64;
// Evicted tiles' blocks waiting to be written: the memory an image holds beyond its tile budget.
constexpr std::size_t swapQueueBytes = std::size_t{8} << 20;
// Largest side an image may have; the toolkit holds no larger tile or region.
constexpr int maxSide = 1 << 20;

// Row bytes rounded up to a multiple of 4: width 10 at 4 bits is (40 + 7) / 8 = 5 bytes, padded to
// 8.
LONG strideOf(long long width, int bitsPerPixel) {
    return static_cast<LONG>(((width * bitsPerPixel + 7) / 8 + 3) & ~3LL);
}

std::mt19937& nameSource() {
    static std::mt19937 source{std::random_device{}()};
    return source;
}

} // namespace

TUnionBitmap::TUnionBitmap() {
    chooseSwapPath();
}

TUnionBitmap::~TUnionBitmap() {
    Clear();
}

void TUnionBitmap::chooseSwapPath() {
    WCHAR folder[MAX_PATH + 1] = {};
    // The length is clamped because GetTempPathW reports the size it needs when the path does not
    // fit.
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    String base(folder, std::min<DWORD>(length, MAX_PATH));
    if (!base.empty() && base.back() == u'\\') {
        base.pop_back();
    }
    do {
        char name[16];
        // Twenty random bits as five hex digits, so 0x3A7 gives TU003A7.tub. A name is redrawn
        // while anything by that name exists, but nothing is reserved until openSwapFile creates
        // it.
        std::snprintf(name, sizeof name, "\\TU%05X.tub",
                      static_cast<unsigned>(nameSource()() & 0xFFFFF));
        SwapPath = base + platform::text::fromUtf8(name);
    } while (GetFileAttributesW(SwapPath.c_str()) != INVALID_FILE_ATTRIBUTES);
}

bool TUnionBitmap::Create(int width, int height, int bitsPerPixel, const RGBQUAD* palette) {
    Clear();
    // Clear runs first, so a refused or failed Create leaves no image. Zero sides pass and give an
    // empty grid; only 1, 4, 8 and 24 bits are accepted.
    if (width < 0 || height < 0 || width > maxSide || height > maxSide ||
        (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)) {
        return false;
    }
    Width = width;
    Height = height;
    BitsPerPixel = static_cast<WORD>(bitsPerPixel);
    BytesPerLine = strideOf(width, bitsPerPixel);
    LevelCount = UnionLevelCount;
    // Counts round up: a width of 2 × TileSize + 1 gives 3 columns, the last one pixel wide.
    TilesAcross = (width + TileSize - 1) / TileSize;
    TilesDown = (height + TileSize - 1) / TileSize;
    try {
        ResizeRegionHolder(-1, -1);
        SetPalette(palette);
        layOut();
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    ActiveList = std::make_unique<CVActiveList>();
    ActiveList->Init(TilesAcross, TilesDown);
    // The manager holds pointers into the tables laid out above, so they must not be resized while
    // it lives; its callbacks capture this.
    UndoManager = std::make_unique<TUndoManager>(LevelCount, TilesAcross, TilesDown, SwapPath,
                                                 TileRects[0].data(), TileStates, Tiles[0].data());
    UndoManager->BitsPerPixel = BitsPerPixel;
    UndoManager->BytesPerLine = BytesPerLine;
    UndoManager->EnsureTile = [this](int index, int level) {
        EnsureTile(index, level);
    };
    UndoManager->TileIndexAt = [this](int x, int y) {
        return TileIndexAt(x, y);
    };
    return true;
}

void TUnionBitmap::layOut() {
    const auto count = static_cast<std::size_t>(TilesAcross) * static_cast<std::size_t>(TilesDown);
    std::int64_t offset = swapHeaderLength;
    for (int level = 0; level < LevelCount; ++level) {
        // Each level halves the tile edge and image sides but keeps the level-0 grid, so every
        // level has the same tile count.
        const int edge = TileSize >> level;
        const int levelWidth = Width >> level;
        const int levelHeight = Height >> level;
        store_[level].reset(new TCorvaneBitmap[count]);
        Tiles[level].resize(count);
        TileRects[level].resize(count);
        TileStates[level].resize(count);
        TileLists[level].reserve(64);
        listed_[level].assign(count, -1);
        nodes_[level].resize(count);
        for (int row = 0; row < TilesDown; ++row) {
            for (int column = 0; column < TilesAcross; ++column) {
                const std::size_t index = static_cast<std::size_t>(row) * TilesAcross + column;
                // The last column takes the remainder, at least 1 pixel: level width 300, edge 64
                // and 4 columns give 300 − 192 = 108.
                const int width = column == TilesAcross - 1
                                      ? std::max(levelWidth - edge * (TilesAcross - 1), 1)
                                      : edge;
                const int height =
                    row == TilesDown - 1 ? std::max(levelHeight - edge * (TilesDown - 1), 1) : edge;
                Tiles[level][index] = &store_[level][index];
                TileRects[level][index] = {column * edge, row * edge, column * edge + width,
                                           row * edge + height};
                TTileState& state = TileStates[level][index];
                // Blocks lie end to end after the header, level 0 first and row-major within a
                // level, each height × tile stride bytes; the final offset becomes the file
                // length.
                state.BlockSize =
                    static_cast<DWORD>(height) * static_cast<DWORD>(strideOf(width, BitsPerPixel));
                state.SwapOffset = offset;
                offset += state.BlockSize;
                TileBudget::Node& node = nodes_[level][index];
                node.owner = this;
                node.level = level;
                node.index = static_cast<int>(index);
            }
        }
    }
    openSwapFile(offset);
}

void TUnionBitmap::openSwapFile(std::int64_t length) {
    // A name that another image or process took since it was chosen is never opened and
    // truncated: a new one is chosen instead.
    for (int attempt = 0; SwapFile == INVALID_HANDLE_VALUE && attempt < swapNameAttempts;
         ++attempt) {
        SwapFile = CreateFileW(SwapPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (SwapFile == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return;
        }
        if (SwapFile == INVALID_HANDLE_VALUE) {
            chooseSwapPath();
        }
    }
    if (SwapFile == INVALID_HANDLE_VALUE) {
        return;
    }
    // The file is extended to the full layout length, and the pointer returns to 0 after the
    // header is written.
    SetFilePointerEx(SwapFile, length, nullptr, FILE_BEGIN);
    SetEndOfFile(SwapFile);
    // Header: 'TUH' and a zero byte, then header length, width and height as 32-bit values, then
    // the depth as 16 bits.
    BYTE header[18] = {'T', 'U', 'H', 0};
    const DWORD fields[3] = {swapHeaderLength, static_cast<DWORD>(Width),
                             static_cast<DWORD>(Height)};
    std::memcpy(header + 4, fields, sizeof fields);
    const WORD bits = BitsPerPixel;
    std::memcpy(header + 16, &bits, sizeof bits);
    DWORD written = 0;
    SetFilePointerEx(SwapFile, 0, nullptr, FILE_BEGIN);
    WriteFile(SwapFile, header, sizeof header, &written, nullptr);
    SetFilePointerEx(SwapFile, 0, nullptr, FILE_BEGIN);
    swapWriter_ = std::make_unique<SwapWriter>(SwapFile, swapQueueBytes);
}

void TUnionBitmap::Clear() {
    // With LevelCount 0, nothing happens, and the swap file is not deleted either.
    if (LevelCount == 0) {
        return;
    }
    endRows();
    for (int level = 0; level < LevelCount; ++level) {
        for (std::size_t index = 0; index < Tiles[level].size(); ++index) {
            TileBudget::Release(nodes_[level][index]);
            Tiles[level][index]->FreeImage();
        }
        store_[level].reset();
        Tiles[level] = {};
        TileRects[level] = {};
        TileStates[level] = {};
        TileLists[level] = {};
        listed_[level] = {};
        nodes_[level] = {};
    }
    RegionHolder.reset();
    Palette.reset();
    swapWriter_.reset();
    if (SwapFile != INVALID_HANDLE_VALUE) {
        CloseHandle(SwapFile);
        SwapFile = INVALID_HANDLE_VALUE;
    }
    DeleteFileW(SwapPath.c_str());
    UndoManager.reset();
    ActiveList.reset();
    FirstUse = 1;
    Legacy = 0;
    LevelCount = 0;
    TilesAcross = 0;
    TilesDown = 0;
}

void TUnionBitmap::SetFlip(bool flip) {
    Flip = flip ? 1 : 0;
    // Only level-0 tiles are flipped, each only if it holds pixels; SetBitsPerPixel likewise
    // changes level 0 only.
    for (std::size_t index = 0; index < Tiles[0].size(); ++index) {
        Tiles[0][index]->SetFlip(flip);
    }
}

void TUnionBitmap::SetBitsPerPixel(int bitsPerPixel) {
    BitsPerPixel = static_cast<WORD>(bitsPerPixel);
    for (std::size_t index = 0; index < Tiles[0].size(); ++index) {
        Tiles[0][index]->SetBitsPerPixel(bitsPerPixel);
    }
}

void TUnionBitmap::SetPalette(const RGBQUAD* palette) {
    // A null palette drops the stored copy, so GetColors falls back to a tile; otherwise 256
    // entries are copied.
    if (!palette) {
        Palette.reset();
        return;
    }
    if (!Palette) {
        Palette = std::make_unique<RGBQUAD[]>(256);
    }
    std::copy_n(palette, 256, Palette.get());
}

void TUnionBitmap::GetColors(int first, int count, RGBQUAD* table) {
    if (!table || first < 0 || count < 1 || first > 255) {
        return;
    }
    // The count is clipped to the table end: first 250 with count 10 copies 6 entries, written at
    // table + first.
    count = std::min(count, 256 - first);
    if (Palette) {
        std::copy_n(Palette.get() + first, count, table + first);
        return;
    }
    if (Tiles[0].empty()) {
        return;
    }
    const int listed = firstListed(0);
    // Without a stored palette, colours come from the first listed level-0 tile, else tile 0.
    Tiles[0][listed >= 0 ? listed : 0]->GetColors(first, count, table);
}

void TUnionBitmap::SetColors(int first, int count, const RGBQUAD* entries) {
    if (LevelCount == 0 || !entries || first < 0 || count < 1 || first > 255) {
        return;
    }
    count = std::min(count, 256 - first);
    // Every tile holding pixels on every level takes the colours, then the stored palette; a
    // palette made here starts all zero outside the written range.
    for (int level = 0; level < LevelCount; ++level) {
        for (TCorvaneBitmap* tile : Tiles[level]) {
            if (tile->GetBitmapHandle()) {
                tile->SetColors(first, count, entries);
            }
        }
    }
    if (!Palette) {
        Palette = std::make_unique<RGBQUAD[]>(256);
    }
    std::copy_n(entries, count, Palette.get() + first);
}

HDC TUnionBitmap::GetDC() {
    return GetTileDC(-1, 0);
}

void TUnionBitmap::ReleaseDC(HDC dc) {
    ReleaseTileDC(dc, -1, 0);
}

_BITMAPHANDLE* TUnionBitmap::GetBitmapHandle() {
    if (Tiles[0].empty()) {
        return nullptr;
    }
    // The tile is loaded before its record is returned; null only when there are no tiles.
    const int index = std::max(firstListed(0), 0);
    EnsureTile(index, 0);
    return Tiles[0][index]->GetBitmapHandle();
}

int TUnionBitmap::TileColumn(int x) const {
    // Divides by the uniform level-0 edge: non-positive x gives column 0, and anything past the
    // right edge gives the last column.
    if (x <= 0 || TilesAcross == 0) {
        return 0;
    }
    return std::min(x / TileSize, TilesAcross - 1);
}

int TUnionBitmap::TileRow(int y) const {
    if (y <= 0 || TilesDown == 0) {
        return 0;
    }
    return std::min(y / TileSize, TilesDown - 1);
}

int TUnionBitmap::TileIndex(int x, int y) const {
    return TileRow(y) * TilesAcross + TileColumn(x);
}

// Scans first-row rects for the column and first-column rects for the row; a coordinate in no
// tile, negatives included, lands on the last column or row, unlike TileColumn.
int TUnionBitmap::TileIndexAt(int x, int y) const {
    if (Tiles[0].empty()) {
        return 0;
    }
    int column = 0;
    while (column < TilesAcross - 1 &&
           !(x >= TileRects[0][column].left && x < TileRects[0][column].right)) {
        ++column;
    }
    int row = 0;
    while (row < TilesDown - 1 &&
           !(y >= TileRects[0][static_cast<std::size_t>(row) * TilesAcross].top &&
             y < TileRects[0][static_cast<std::size_t>(row) * TilesAcross].bottom)) {
        ++row;
    }
    return row * TilesAcross + column;
}

// Tile {100, 0, 200, 100} and rect {150, 50, 300, 80} give {150, 50, 200, 80}, or {50, 50, 100,
// 80} relative; no overlap gives an all-zero rect.
RECT TUnionBitmap::TileClip(int index, const RECT& rect, bool relative) const {
    const RECT& tile = TileRects[0][index];
    RECT clip{std::max(rect.left, tile.left), std::max(rect.top, tile.top),
              std::min(rect.right, tile.right), std::min(rect.bottom, tile.bottom)};
    if (clip.left >= clip.right || clip.top >= clip.bottom) {
        return {0, 0, 0, 0};
    }
    if (relative) {
        clip = {clip.left - tile.left, clip.top - tile.top, clip.right - tile.left,
                clip.bottom - tile.top};
    }
    return clip;
}

void TUnionBitmap::ResizeRegionHolder(int width, int height) {
    if (!RegionHolder) {
        RegionHolder = std::make_unique<TCorvaneBitmap>();
    }
    RegionHolder->Create(width < 0 ? Width : width, height < 0 ? Height : height, 1, nullptr);
}

void TUnionBitmap::MarkAllChanged() {
    // Changed is set on level 0 only, while Fresh is cleared on every level.
    for (std::size_t index = 0; index < Tiles[0].size(); ++index) {
        TTileState& base = TileStates[0][index];
        base.Changed = 1;
        // A resident tile may have been drawn on directly: its pixels are now its own, so a
        // swap-out must keep them.
        if (Tiles[0][index]->BitsPerPixel != 0) {
            base.Blank = 0;
        }
        for (int level = 0; level < LevelCount; ++level) {
            TileStates[level][index].Fresh = 0;
        }
    }
}
