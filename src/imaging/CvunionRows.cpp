// The union bitmap's pixel writes at full resolution: rectangle fills and row access with tile
// pinning.

#include "imaging/Cvunion.h"

#include "platform/kernel/Memory.h"

#include <algorithm>

// Records a change at full resolution: the tile stops being blank, gets the change mark that the
// rebuild methods follow, and loses Fresh at every level, level 0 included, so each reduced copy
// is rebuilt before its next use.
void TUnionBitmap::markWritten(int index) {
    TTileState& base = TileStates[0][index];
    base.Blank = 0;
    base.Changed = 1;
    for (int level = 0; level < LevelCount; ++level) {
        TileStates[level][index].Fresh = 0;
    }
}

void TUnionBitmap::FillRect(COLORREF colour, const RECT& rect) {
    const RECT clip{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
                    std::min<LONG>(rect.right, Width), std::min<LONG>(rect.bottom, Height)};
    if (Tiles[0].empty() || clip.left >= clip.right || clip.top >= clip.bottom) {
        return;
    }
    // Right and bottom are exclusive, so the last pixel covered is right - 1 and bottom - 1, and a
    // rectangle ending on a tile edge does not touch the next tile.
    for (int row = TileRow(clip.top); row <= TileRow(clip.bottom - 1); ++row) {
        for (int column = TileColumn(clip.left); column <= TileColumn(clip.right - 1); ++column) {
            const int index = row * TilesAcross + column;
            EnsureTile(index, 0);
            Tiles[0][index]->FillRect(colour, TileClip(index, clip, true));
            markWritten(index);
        }
    }
}

// Calls nest: only the first allocates the row buffer, one BytesPerLine row, and each must be
// matched by EndRowAccess. Without an active list there is nowhere to pin tiles, so access is
// refused.
bool TUnionBitmap::BeginRowAccess() {
    if (!ActiveList) {
        return false;
    }
    if (RowAccessCount++ > 0) {
        return true;
    }
    RowBuffer = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(std::max<LONG>(BytesPerLine, 1)));
    RowBits = RowBuffer ? static_cast<BYTE*>(GlobalLock(RowBuffer)) : nullptr;
    if (!RowBits) {
        if (RowBuffer) {
            GlobalFree(RowBuffer);
        }
        RowBuffer = nullptr;
        // A failed allocation leaves no access open, so the next BeginRowAccess tries again.
        RowAccessCount = 0;
        return false;
    }
    return true;
}

void TUnionBitmap::EndRowAccess() {
    if (RowAccessCount == 0) {
        return;
    }
    if (--RowAccessCount == 0) {
        endRows();
    }
}

void TUnionBitmap::endRows() {
    if (ActiveList) {
        unpinTiles(0);
    }
    if (RowBuffer) {
        GlobalUnlock(RowBuffer);
        GlobalFree(RowBuffer);
    }
    RowBuffer = nullptr;
    RowBits = nullptr;
    RowAccessCount = 0;
}

// A pinned tile is InUse, which EvictOne and EvictForBudget skip, and stays locked until
// unpinTiles takes it back from the active list; a tile already in use is only reported to the
// list again.
void TUnionBitmap::pinTile(int index) {
    TCorvaneBitmap& tile = *Tiles[0][index];
    if (tile.InUse) {
        ActiveList->Activate(index);
        return;
    }
    EnsureTile(index, 0);
    LockBitmap(tile.GetBitmapHandle());
    ActiveList->Activate(index);
    tile.InUse = 1;
}

void TUnionBitmap::unpinTiles(int keep) {
    for (int index = ActiveList->TakeOldest(keep); index != -1;
         index = ActiveList->TakeOldest(keep)) {
        TCorvaneBitmap& tile = *Tiles[0][index];
        if (tile.InUse) {
            UnlockBitmap(tile.GetBitmapHandle());
            tile.InUse = 0;
            TileBudget::Touch(nodes_[0][index]); // in use until now
        }
    }
}

// Each tile's row lands at its left pixel's byte offset, so at 24 bits a tile starting at x 480
// uses bytes from 1440. The tile's whole row is copied, so the buffer holds, and on put supplies,
// every pixel of each tile touched, not only the span.
void TUnionBitmap::transferRow(int y, int firstIndex, int lastIndex, bool put) {
    for (int index = firstIndex; index <= lastIndex; ++index) {
        unpinTiles(-1);
        pinTile(index);
        TCorvaneBitmap& tile = *Tiles[0][index];
        _BITMAPHANDLE* record = tile.GetBitmapHandle();
        if (!record) {
            continue; // the tile could not be brought in
        }
        const RECT& rect = TileRects[0][index];
        BYTE* at = RowBits + static_cast<std::size_t>(rect.left) * BitsPerPixel / 8;
        const auto bytes = static_cast<DWORD>(record->BytesPerLine);
        if (!put) {
            GetBitmapRow(record, at, y - rect.top, bytes);
            continue;
        }
        // The tile goes to the undo store before its first change in a step, while it still holds
        // the old pixels.
        if (!TileStates[0][index].UndoSaved) {
            UndoManager->SaveTile(index);
        }
        PutBitmapRow(record, at, y - rect.top, bytes);
        markWritten(index);
    }
}

BYTE* TUnionBitmap::GetRow(int y) {
    return GetRowSpan(y, 0, Width);
}

// A width below 1 returns the buffer without reading. The last column is clamped so x + width - 1
// cannot overflow: x 100 with width 900 reads the tiles holding columns 100 to 999.
BYTE* TUnionBitmap::GetRowSpan(int y, int x, int width) {
    if (!RowBits || y < 0 || y >= Height) {
        return nullptr;
    }
    if (width >= 1) {
        const long long last =
            std::min<long long>(static_cast<long long>(x) + width - 1, INT32_MAX);
        transferRow(y, TileIndex(x, y), TileIndex(static_cast<int>(last), y), false);
    }
    return RowBits;
}

void TUnionBitmap::PutRow(int y) {
    PutRowSpan(y, 0, Width);
}

// Every tile the span touches gets its whole row from the buffer, so the buffer must carry those
// rows, as GetRowSpan leaves them.
void TUnionBitmap::PutRowSpan(int y, int x, int width) {
    if (!RowBits || y < 0 || y >= Height || width < 1) {
        return;
    }
    const long long last = std::min<long long>(static_cast<long long>(x) + width - 1, INT32_MAX);
    transferRow(y, TileIndex(x, y), TileIndex(static_cast<int>(last), y), true);
}
