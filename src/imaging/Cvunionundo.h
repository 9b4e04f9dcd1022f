#pragma once
// TUndoManager: a union bitmap's undo store. Within an undo step, each full-resolution tile is
// saved once, before its first change, into the undo file of level 0; undoing a step puts every
// saved tile back and keeps the pixels it replaced in the same place, so that redoing is the same
// exchange made again.
//
// How a host program uses it, through the image's UndoManager:
//   BeginStep()        before an edit: opens a new step and drops any steps that were undone
//                      (the redo path); with MaxSteps set, the oldest steps beyond it are dropped.
//   (edits)            PutRow/PutRowSpan save each tile on its first change; an edit that draws
//                      through a tile's device context calls SaveRect for its rectangle first.
//   Undo()             exchanges the tiles of the last done step with their saved pixels and
//                      closes the open step; Undo() again goes one step further back.
//   Redo()             exchanges them again: the step is done once more.
//   DiscardSteps()     forgets every step and empties the undo files.
// Undo and Redo report the tiles they could not restore: a tile whose save failed keeps its
// present pixels rather than take whatever the file holds. Every restored tile is marked changed
// at full resolution, so the reduced levels are rebuilt from it. Edits made while no step is open
// are not saved and cannot be undone.

#include "imaging/Cvmemory.h"
#include "platform/kernel/Text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One record per level and tile of a union bitmap.
struct TTileState {
    std::int64_t SwapOffset = 0; // byte offset of the tile's block in the swap file
    DWORD BlockSize = 0;         // tile height x tile bytes per line
    BYTE Blank = 1;              // no pixels of its own: shows the background colour
    BYTE Changed = 0;            // changed since the next coarser level was derived from it
    BYTE UndoSaved = 0;          // level 0: already saved into the open step
    BYTE Fresh = 0;              // derived from full resolution after its last change
    // The resident tile's change count (as the toolkit keeps it) when its pixels last matched its
    // swap block; while the count stays so, a swap-out need not write. 0: they may differ.
    std::uint64_t SwapClean = 0;
};

inline constexpr int UnionLevelCount = 4;

template <typename T> using TLevelTables = std::array<std::vector<T>, UnionLevelCount>;

// What Undo and Redo did.
struct TUndoResult {
    bool Done = false;             // false: there was no step to undo or redo
    std::vector<int> Unrestored{}; // tile indices left as they were
};

class TUndoManager {
public:
    using TEnsureTile = std::function<void(int index, int level)>;
    using TTileIndexAt = std::function<int(int x, int y)>;

    // The tables belong to the image and must outlive the store. Opens the four undo files.
    TUndoManager(int levelCount, int tilesAcross, int tilesDown, const String& baseName,
                 const RECT* levelZeroRects, TLevelTables<TTileState>& states,
                 TCorvaneBitmap* const* levelZeroTiles);
    ~TUndoManager();
    TUndoManager(const TUndoManager&) = delete;
    TUndoManager& operator=(const TUndoManager&) = delete;

    // Saves the full-resolution tile into the open step unless it is saved already.
    void SaveTile(int index);

    void BeginStep();
    // Saves every full-resolution tile the rectangle touches; false when no step is open.
    bool SaveRect(const RECT& rect);
    TUndoResult Undo();
    TUndoResult Redo();
    void DiscardSteps();

    bool StepOpen() const { return open_; }
    int UndoCount() const { return static_cast<int>(done_); }
    int RedoCount() const { return static_cast<int>(steps_.size() - done_); }
    // The names of the four undo files, level 0 first.
    const std::array<String, UnionLevelCount>& FileNames() const { return names_; }

    int BytesPerLine = 0;
    int BitsPerPixel = 0;
    // 0: no limit on the number of steps kept.
    int MaxSteps = 0;
    TEnsureTile EnsureTile;
    TTileIndexAt TileIndexAt;

private:
    using Offsets = std::array<std::int64_t, UnionLevelCount>;

    struct SavedTile {
        Offsets position{};
        int index = 0;
        int bitsPerPixel = 0;
        bool valid = false;  // the file holds the tile's pixels at `position`
        bool reused = false; // `position` came from a reuse record, not from the step's room
    };

    struct Step {
        Offsets end{}; // the running offsets: the end of the step's room in each file
        std::vector<SavedTile> items;
    };

    struct Reuse {
        bool flag = false;
        Offsets position{};
    };

    void openFiles(const String& baseName);
    void clearSavedFlags();
    bool exchange(SavedTile& item);
    TUndoResult exchangeStep(Step& step);
    // Room of a dropped step's items that later steps cannot reach goes to the reuse records.
    void release(const Step& step, bool all);

    int levelCount_;
    int tilesAcross_;
    int tilesDown_;
    const RECT* rects_;
    TLevelTables<TTileState>& states_;
    TCorvaneBitmap* const* tiles_;
    std::array<HANDLE, UnionLevelCount> files_{};
    std::array<String, UnionLevelCount> names_{};
    std::vector<Reuse> reuse_;
    std::vector<Step> steps_; // oldest first
    std::size_t done_ = 0;    // steps_[0, done_) are applied; the rest can be redone
    bool open_ = false;       // steps_.back() takes saves
    Offsets base_{};          // where a step with no step before it starts its room
};
