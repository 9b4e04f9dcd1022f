#pragma once
// TUnionBitmap: an image of any size held as 480-pixel tiles at four resolution levels (full
// size, 1/2, 1/4, 1/8). Tiles not in use live in one swap file in the temporary folder; reduced
// tiles are rebuilt from full resolution when asked for after a change. Pixels move row by row
// through a shared row buffer, or through device contexts on single tiles. The image feeds its
// undo store with tiles before their first change within a step, and pins the tiles of row
// transfers through its active list.
//
// Resident tiles of all images share the process's tile budget (see TileBudget.h): the least
// recently used ones are swapped out when it is reached, never a busy or pinned one. On the older
// platform family the per-level tile limits and the free-resources probe decide instead.
//
// Images come in from files (a TIFF tile by tile, straight into the tiles), go to and from open
// files in the tiled stream form or as one block, and exchange pixels with device contexts,
// memory bitmaps and other union bitmaps. Long transfers report to an optional StatusProgress.

#include "imaging/Cvactivelist.h"
#include "imaging/Cvmemory.h"
#include "imaging/Cvunionundo.h"
#include "imaging/MorvexBitmap.h"
#include "imaging/SwapWriter.h"
#include "imaging/TileBudget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class StatusProgress;

// A resident tile in its level's list.
struct TTileEntry {
    int Column = 0;
    int Row = 0;
    int Index = 0;
    std::uint32_t Stamp = 0;
};

class TUnionBitmap : public MorvexBitmap, private TileBudget::Owner {
public:
    TUnionBitmap();
    ~TUnionBitmap() override;

    void SetFlip(bool flip) override;
    void SetBitsPerPixel(int bitsPerPixel) override;
    bool Create(int width, int height, int bitsPerPixel, const RGBQUAD* palette) override;
    void GetColors(int first, int count, RGBQUAD* table) override;
    void SetColors(int first, int count, const RGBQUAD* entries) override;
    bool LoadFromFile(const String& fileName) override;
    HDC GetDC() override;
    void ReleaseDC(HDC dc) override;
    _BITMAPHANDLE* GetBitmapHandle() override;

    void SetBackgroundColor(COLORREF colour) { BackgroundColor = colour; }
    void SetPalette(const RGBQUAD* palette);

    // Tile geometry: an index is row x TilesAcross + column.
    int TileColumn(int x) const;
    int TileRow(int y) const;
    int TileIndex(int x, int y) const;
    int TileIndexAt(int x, int y) const;
    RECT TileClip(int index, const RECT& rect, bool relative) const;
    TCorvaneBitmap* Tile(int index, int level) const { return Tiles[level][index]; }

    // Residency.
    void EnsureTile(int index, int level);
    bool IsTileLoaded(int index, int level) const;
    bool LoadTileFromSwap(int index, COLORREF colour, int level, const RGBQUAD* palette);
    void MakeRoom(int index, int level);
    bool EvictOne(int level);
    // Evicted tiles' blocks are written behind the caller's back; SwapOutLevel and SwapOutAll
    // return once every block is in the swap file.
    bool SwapOutTile(int index, int level);
    void SwapOutLevel(int level);
    void SwapOutAll();

    // Reduced levels.
    bool UpdateLevelFromBase(int index, int level, bool force);
    void UpdateLevelCascade(int index, int level);

    // Device contexts on one tile; index -1 is the first resident tile of the level, or tile 0.
    HDC GetTileDC(int index, int level);
    HDC CreateTileDC(int index, int level);
    void ReleaseTileDC(HDC dc, int index, int level);

    void FillRect(COLORREF colour, const RECT& rect);

    // Row access. GetRow and GetRowSpan return the row buffer, or null outside row access.
    bool BeginRowAccess();
    void EndRowAccess();
    BYTE* GetRow(int y);
    BYTE* GetRowSpan(int y, int x, int width);
    void PutRow(int y);
    void PutRowSpan(int y, int x, int width);

    // Files and streams. LoadPiecewise: 0 done, above 0 try again with that many pieces, below 0
    // give up. A stream holds no size or depth: the reader is created like the writer first.
    int LoadPiecewise(const String& fileName, int pieces);
    bool WriteToStream(HANDLE file, int mode, StatusProgress* progress, bool singleBlock);
    bool ReadFromStream(HANDLE file, int mode, StatusProgress* progress);
    bool WriteRectToStream(HANDLE file, int mode, bool singleBlock, const RECT& rect);

    // Transfers. BltDC always succeeds; with toUnion the union rectangle is the destination.
    bool BltDC(HDC dc, bool toUnion, int destX, int destY, int width, int height, int srcX,
               int srcY, DWORD rasterOp);
    bool DrawBitmap(int destX, int destY, int width, int height, TCorvaneBitmap& source, int srcX,
                    int srcY, DWORD rasterOp);
    bool CopyFromBitmap(TCorvaneBitmap& source, DWORD rasterOp);
    bool DrawBitmapRows(int destX, int destY, int width, int height, TCorvaneBitmap& source,
                        int srcX, int srcY, DWORD rasterOp);
    bool BltUnion(int destX, int destY, int width, int height, TUnionBitmap& source, int srcX,
                  int srcY, DWORD rasterOp, StatusProgress* progress);

    void ResizeRegionHolder(int width, int height);
    void MarkAllChanged();
    void Clear();

    HANDLE SwapFile = INVALID_HANDLE_VALUE;
    TLevelTables<TCorvaneBitmap*> Tiles;
    TLevelTables<RECT> TileRects;
    TLevelTables<TTileState> TileStates;
    TLevelTables<TTileEntry> TileLists;
    std::array<std::int32_t, UnionLevelCount> TileLimits{};
    std::unique_ptr<TCorvaneBitmap> RegionHolder;
    LONG BytesPerLine = 0;
    LONG TilesAcross = 0;
    LONG TilesDown = 0;
    LONG LevelCount = 0;
    LONG TileSize = 480;
    COLORREF BackgroundColor = 0xFFFFFF;
    LONG Resolution = 0;
    String SwapPath;
    std::unique_ptr<RGBQUAD[]> Palette;
    BYTE FirstUse = 1;
    BYTE Legacy = 0;
    DWORD PlatformId = 0;
    LONG RowAccessCount = 0;
    HGLOBAL RowBuffer = nullptr;
    BYTE* RowBits = nullptr;
    std::unique_ptr<CVActiveList> ActiveList;
    std::unique_ptr<TUndoManager> UndoManager;
    LONG DisplayLevel = 0;
    double LevelScale = 1.0;
    BYTE LevelChanged = 0;
    LONG LayerId = 0;

private:
    bool EvictForBudget(TileBudget::Node& node) override;

    void chooseSwapPath();
    void openSwapFile(std::int64_t length);
    void layOut();
    void computeLimits();
    int firstListed(int level) const;
    // The tile a device-context call means (-1: the first resident one, or 0); -1 for none.
    int tileFor(int index, int level) const;
    void listRemove(int level, int index);
    // The tile became resident (created at its block's size) or left memory.
    void admitted(int index, int level);
    void released(int index, int level);
    void stretchInto(int sourceLevel, int index, int level);
    void markWritten(int index);
    void pinTile(int index);
    void unpinTiles(int keep);
    void transferRow(int y, int firstIndex, int lastIndex, bool put);
    void endRows();
    bool loadTiles(const String& fileName, const FILEINFO& info);
    bool loadWhole(const String& fileName, const FILEINFO& info);
    bool writeSingleBlock(HANDLE file, int mode);
    // Visits the tiles of the tiled stream form, level by level in index order, reporting each
    // to the progress bar; stops with false at the first visit that fails.
    bool walkStream(StatusProgress* progress,
                    const std::function<bool(int index, int level)>& visit);
    bool bltTiles(int destX, int destY, int width, int height, TUnionBitmap& source, DWORD rasterOp,
                  StatusProgress* progress);

    std::array<std::unique_ptr<TCorvaneBitmap[]>, UnionLevelCount> store_;
    std::array<std::vector<int>, UnionLevelCount> listed_; // position in TileLists, or -1
    std::array<std::vector<TileBudget::Node>, UnionLevelCount> nodes_;
    // Writes evicted tiles' blocks into SwapFile behind the work that evicted them.
    std::unique_ptr<SwapWriter> swapWriter_;
};
