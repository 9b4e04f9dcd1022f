// The union bitmap's tile life cycle: residency and eviction, swapping, the reduced levels and
// device contexts on single tiles.

#include "imaging/Cvunion.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/vcl/Dialogs.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Stamps tiles as they become resident, shared by every image; the first stamp is 1.
std::uint32_t residencyCounter = 0;

// Percentage of free system resources at which the older platform family evicts by its limits
// rather than one tile at a time.
constexpr int ampleResources = 25;

// Keeps a tile from being evicted while a second tile is brought in.
class Hold {
public:
    // Restores the earlier InUse value rather than clearing it, so a tile that was already pinned
    // stays pinned.
    explicit Hold(TCorvaneBitmap& tile) : tile_(tile), was_(tile.InUse) { tile_.InUse = 1; }
    ~Hold() { tile_.InUse = was_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    TCorvaneBitmap& tile_;
    BYTE was_;
};

} // namespace

int TUnionBitmap::firstListed(int level) const {
    return TileLists[level].empty() ? -1 : TileLists[level].front().Index;
}

// listed_ holds each resident tile's position in TileLists; erasing shifts later entries down, so
// their positions are renumbered from the erased slot on. An unlisted tile is left alone, so
// repeated removal is harmless.
void TUnionBitmap::listRemove(int level, int index) {
    const int position = listed_[level][index];
    if (position < 0) {
        return;
    }
    auto& list = TileLists[level];
    list.erase(list.begin() + position);
    listed_[level][index] = -1;
    for (std::size_t i = static_cast<std::size_t>(position); i < list.size(); ++i) {
        listed_[level][list[i].Index] = static_cast<int>(i);
    }
}

// The budget is charged the tile's row stride times its height; a tile without a record is not
// charged.
void TUnionBitmap::admitted(int index, int level) {
    const _BITMAPHANDLE* record = Tiles[level][index]->GetBitmapHandle();
    if (record) {
        TileBudget::Admit(nodes_[level][index], static_cast<std::size_t>(record->BytesPerLine) *
                                                    static_cast<std::size_t>(record->Height));
    }
}

void TUnionBitmap::released(int index, int level) {
    TileBudget::Release(nodes_[level][index]);
}

bool TUnionBitmap::IsTileLoaded(int index, int level) const {
    return Tiles[level][index]->BitsPerPixel != 0;
}

// Requests outside the level count or tile range are ignored. A resident tile is only marked as
// recently used; any other is brought in with the background colour and palette.
void TUnionBitmap::EnsureTile(int index, int level) {
    if (level < 0 || level >= LevelCount || index < 0 ||
        static_cast<std::size_t>(index) >= Tiles[level].size()) {
        return;
    }
    if (IsTileLoaded(index, level)) {
        TileBudget::Touch(nodes_[level][index]);
        return;
    }
    LoadTileFromSwap(index, BackgroundColor, level, Palette.get());
}

bool TUnionBitmap::LoadTileFromSwap(int index, COLORREF colour, int level, const RGBQUAD* palette) {
    // The tile is listed and room is made before its memory is allocated; a failed allocation
    // takes it off the list again.
    MakeRoom(index, level);
    TCorvaneBitmap& tile = *Tiles[level][index];
    const RECT& rect = TileRects[level][index];
    const bool paletted = BitsPerPixel == 8;
    TTileState& state = TileStates[level][index];
    // A block read from the swap file brings every byte, row padding included, so those pixels
    // need not start zeroed; a blank tile's fill leaves the padding as it finds it.
    const LONG kind = state.Blank ? TYPE_CONV : TYPE_CONV | TYPE_UNCLEARED;
    if (!tile.Allocate(rect.right - rect.left, rect.bottom - rect.top, BitsPerPixel, kind,
                       paletted ? palette : nullptr, Resolution)) {
        listRemove(level, index);
        return false;
    }
    admitted(index, level);
    // A blank tile's fill has nothing in the swap file to match, so only a successful read below
    // sets this again.
    state.SwapClean = 0;
    if (state.Blank) {
        // At 8 bits or fewer the background colour is used whatever colour is passed.
        FillBitmap(tile.GetBitmapHandle(), BitsPerPixel <= 8 ? BackgroundColor : colour);
        return true;
    }
    // A block whose write failed is still in memory and comes back from there; the file does
    // not hold it, so the tile does not match the swap.
    BYTE* block = platform::toolkit::rowBlock(tile.GetBitmapHandle());
    if (swapWriter_ && swapWriter_->Settle(state.SwapOffset, block, tile.blockBytes())) {
        return true;
    }
    const bool read = SetFilePointerEx(SwapFile, state.SwapOffset, nullptr, FILE_BEGIN) &&
                      tile.ReadFromHandle(SwapFile, 0);
    if (!read) {
        // A failed read leaves the tile as a fresh one: zero.
        const _BITMAPHANDLE* record = tile.GetBitmapHandle();
        if (BYTE* block = platform::toolkit::rowBlock(record)) {
            std::memset(block, 0, static_cast<std::size_t>(record->BytesPerLine) * record->Height);
        }
    }
    // The change count at read time lets SwapOutTile skip rewriting an untouched tile; 0 never
    // counts as matching.
    state.SwapClean = read ? platform::toolkit::changeCount(tile.GetBitmapHandle()) : 0;
    return read;
}

// Runs once, on the first MakeRoom. At platform id 2 or above every level is unlimited and the
// shared budget alone evicts. Otherwise a level keeps tiles worth a share of two thirds of
// physical memory: with BytesPerLine 3000 and 67,108,864 bytes, level 0 gets 44,291,850 × 0.5 /
// 1,440,000, so 15 tiles.
void TUnionBitmap::computeLimits() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    PlatformId = version.dwPlatformId;
    FirstUse = 0;
    if (PlatformId >= 2) {
        TileLimits.fill(INT32_MAX);
        return;
    }
    Legacy = 1;
    // The 1024-byte floor keeps the division below from dividing by zero for a zero-width image.
    const long long s0 = static_cast<long long>(BytesPerLine) * 480;
    const std::array<long long, UnionLevelCount> sizes{
        std::max(s0, 1024LL), std::max(static_cast<long long>(s0 * 0.5), 1024LL),
        std::max(static_cast<long long>(s0 * 0.25), 1024LL),
        std::max(static_cast<long long>(s0 * 0.125), 1024LL)};
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    const auto budget = static_cast<long long>(static_cast<double>(status.dwTotalPhys) * 0.66);
    const std::array<double, UnionLevelCount> shares{0.5, 0.42, 0.37, 0.33};
    for (int level = 0; level < UnionLevelCount; ++level) {
        const auto limit = static_cast<long long>(budget * shares[level] / sizes[level]);
        TileLimits[level] = static_cast<std::int32_t>(std::min<long long>(limit, INT32_MAX));
    }
}

// Removes any older entry for the tile, frees room, then appends it at the back of its level's
// list with a stamp newer than any before.
void TUnionBitmap::MakeRoom(int index, int level) {
    listRemove(level, index);
    const TTileEntry entry{index % TilesAcross, index / TilesAcross, index, ++residencyCounter};
    if (FirstUse) {
        computeLimits();
    }
    auto& list = TileLists[level];
    const auto atLimit = [&] {
        return list.size() >= static_cast<std::size_t>(TileLimits[level]);
    };
    if (!Legacy) {
        // Evicts until the level is under its limit or every remaining tile is in use, then asks
        // the shared budget for the tile's block size.
        while (!list.empty() && atLimit() && EvictOne(level)) {
        }
        TileBudget::MakeRoom(TileStates[level][index].BlockSize);
    } else if (!list.empty()) {
        // With at least 25 percent of resources free the level limit applies; with less, one tile
        // is evicted each time a tile is listed. Without the library nothing is evicted.
        if (HMODULE resources = LoadLibraryW(u"RSRC32.dll")) {
            using FreeResources = int (*)(int);
            auto probe = reinterpret_cast<FreeResources>(
                GetProcAddress(resources, "_MyGetFreeSystemResources32@4"));
            if (!probe) {
                ShowMessage(u"Error getting pointer to _MyGetFreeSystemResources32()");
            } else if (probe(0) >= ampleResources) {
                while (!list.empty() && atLimit() && EvictOne(level)) {
                }
            } else {
                EvictOne(level);
            }
            FreeLibrary(resources);
        }
    }
    listed_[level][index] = static_cast<int>(list.size());
    list.push_back(entry);
}

// One pass moves the oldest stamp to the back: stamps 5, 2, 9, 7 become 5, 9, 7, 2. The victim is
// the last entry not in use, scanning from the back; false when the level is empty or every listed
// tile is in use.
bool TUnionBitmap::EvictOne(int level) {
    auto& list = TileLists[level];
    if (list.empty()) {
        return false;
    }
    // One bubble step: the entry with the smallest stamp ends up last.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i].Stamp < list[i + 1].Stamp) {
            std::swap(list[i], list[i + 1]);
            listed_[level][list[i].Index] = static_cast<int>(i);
            listed_[level][list[i + 1].Index] = static_cast<int>(i + 1);
        }
    }
    auto victim = list.rbegin();
    while (victim != list.rend() && Tiles[level][victim->Index]->InUse) {
        ++victim;
    }
    if (victim == list.rend()) {
        return false;
    }
    const int index = victim->Index;
    listRemove(level, index);
    SwapOutTile(index, level);
    return true;
}

bool TUnionBitmap::SwapOutTile(int index, int level) {
    TCorvaneBitmap& tile = *Tiles[level][index];
    TTileState& state = TileStates[level][index];
    // A tile unchanged since it was read matches its swap block and is not written again; nor is
    // any tile whose full-resolution tile is blank.
    const bool current =
        state.SwapClean != 0 && state.SwapClean == platform::toolkit::changeCount(&tile.Handle);
    if (!TileStates[0][index].Blank && !current) {
        // A block that cannot be queued is written here, after any older write of it.
        auto block = platform::toolkit::heldRowBlock(tile.GetBitmapHandle());
        const bool queued =
            block && swapWriter_ &&
            swapWriter_->Write(state.SwapOffset, std::move(block), tile.blockBytes());
        if (!queued) {
            if (swapWriter_) {
                swapWriter_->Settle(state.SwapOffset, nullptr, 0);
            }
            if (!SetFilePointerEx(SwapFile, state.SwapOffset, nullptr, FILE_BEGIN) ||
                !tile.WriteToHandle(SwapFile, 0)) {
                // A failed write returns with the tile still in memory and charged to the budget.
                return false;
            }
        }
    }
    state.SwapClean = 0;
    tile.FreeImage();
    released(index, level);
    return true;
}

// The shared budget's eviction callback: a tile in use, or one that fails to write, refuses, and
// only a tile actually swapped out leaves its level's list.
bool TUnionBitmap::EvictForBudget(TileBudget::Node& node) {
    if (Tiles[node.level][node.index]->InUse || !SwapOutTile(node.index, node.level)) {
        return false;
    }
    listRemove(node.level, node.index);
    return true;
}

// InUse is cleared first, so pinned and held tiles of the level are swapped out too; the flush
// then waits for the queued blocks.
void TUnionBitmap::SwapOutLevel(int level) {
    auto& list = TileLists[level];
    while (!list.empty()) {
        const int index = list.back().Index;
        listRemove(level, index);
        Tiles[level][index]->InUse = 0;
        SwapOutTile(index, level);
    }
    if (swapWriter_) {
        swapWriter_->Flush();
    }
}

void TUnionBitmap::SwapOutAll() {
    for (int level = 0; level < LevelCount; ++level) {
        SwapOutLevel(level);
    }
}

// Holding the source keeps bringing in the target from evicting it. The whole source is stretched
// onto the whole target; COLORONCOLOR drops pixels rather than blending them.
void TUnionBitmap::stretchInto(int sourceLevel, int index, int level) {
    EnsureTile(index, sourceLevel);
    TCorvaneBitmap& source = *Tiles[sourceLevel][index];
    Hold hold(source);
    EnsureTile(index, level);
    TCorvaneBitmap& target = *Tiles[level][index];
    HDC from = source.CreateDC();
    HDC to = target.CreateDC();
    if (from && to) {
        SetStretchBltMode(to, COLORONCOLOR);
        StretchBlt(to, 0, 0, target.Width, target.Height, from, 0, 0, source.Width, source.Height,
                   SRCCOPY);
    }
    DeleteDCOnBitmap(to);
    DeleteDCOnBitmap(from);
}

// Rebuilds a reduced level straight from full resolution, acting without force only on the
// full-resolution change mark. That mark is cleared whichever level consumed it, and only a forced
// rebuild marks the level fresh: with force, level 2 not fresh and level 0 not blank, level 2 is
// stretched from level 0 and becomes fresh.
bool TUnionBitmap::UpdateLevelFromBase(int index, int level, bool force) {
    TTileState& base = TileStates[0][index];
    TTileState& state = TileStates[level][index];
    if (base.Changed != 1 && !force) {
        return false;
    }
    if (state.Changed == 0 && state.Fresh == 1) {
        return false;
    }
    if (level > 0) {
        if (!base.Blank) {
            stretchInto(0, index, level);
            state.Blank = 0;
        } else {
            state.Blank = 1;
        }
    }
    base.Changed = 0;
    if (force) {
        state.Fresh = 1;
    }
    return true;
}

// Builds each reduced level from the next finer one, from level 1 up. After markWritten a call for
// level 3 stretches 0 into 1, 1 into 2 and 2 into 3, leaves each fresh, and passes the change mark
// up so it ends on level 3.
void TUnionBitmap::UpdateLevelCascade(int index, int level) {
    if (level <= 0) {
        return;
    }
    UpdateLevelCascade(index, level - 1);
    TTileState& finer = TileStates[level - 1][index];
    TTileState& state = TileStates[level][index];
    // A level that is not fresh is rebuilt too: a forced rebuild of another level may have taken
    // the full-resolution change mark this level would have followed.
    if (finer.Changed == 1 || state.Fresh == 0) {
        if (!finer.Blank) {
            stretchInto(level - 1, index, level);
            state.Blank = 0;
        } else {
            state.Blank = 1;
        }
        state.Fresh = 1;
    }
    state.Changed = 1;
    finer.Changed = 0;
}

// Index -1 means the front of the level's list, or tile 0 when nothing is resident; an
// out-of-range index or level gives -1.
int TUnionBitmap::tileFor(int index, int level) const {
    if (level < 0 || level >= LevelCount || Tiles[level].empty()) {
        return -1;
    }
    if (index == -1) {
        index = std::max(firstListed(level), 0);
    }
    return index >= 0 && static_cast<std::size_t>(index) < Tiles[level].size() ? index : -1;
}

// Hands out the tile's own DC after forcing a reduced level's rebuild from full resolution.
HDC TUnionBitmap::GetTileDC(int index, int level) {
    index = tileFor(index, level);
    if (index < 0) {
        return nullptr;
    }
    EnsureTile(index, level);
    if (level > 0) {
        UpdateLevelFromBase(index, level, true);
        EnsureTile(index, level); // bringing in the full-resolution tile may have evicted it
    }
    return Tiles[level][index]->GetDC();
}

// The second EnsureTile brings the tile back in case the finer levels brought in by the cascade
// evicted it.
HDC TUnionBitmap::CreateTileDC(int index, int level) {
    index = tileFor(index, level);
    if (index < 0) {
        return nullptr;
    }
    EnsureTile(index, level);
    UpdateLevelCascade(index, level);
    EnsureTile(index, level);
    return Tiles[level][index]->CreateDC();
}

// Index -1 is resolved again here, so it names the tile it named at get time only while the
// level's list front is unchanged.
void TUnionBitmap::ReleaseTileDC(HDC dc, int index, int level) {
    index = tileFor(index, level);
    if (index >= 0) {
        Tiles[level][index]->ReleaseDC(dc);
    }
}
