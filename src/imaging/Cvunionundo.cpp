/*
 * Keeps a union bitmap's undo saves in per-level files named from a base name, a level and a
 * generation, created exclusively so that a taken name moves the whole set to the next generation.
 * SaveTile writes a full-resolution tile into level 0's file once per open step, at room taken
 * either from a reuse record or from the step's running end offsets. BeginStep drops undone steps,
 * and the oldest steps beyond MaxSteps. Undo and Redo move done_ and exchange every saved tile
 * with the tile's present pixels at the same file position, so one exchange serves both
 * directions. DiscardSteps resets all bookkeeping and truncates the files.
 */
#include "imaging/Cvunionundo.h"

#include "imaging/Compress.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"

#include <algorithm>

namespace {

// Generations tried before the undo files are given up on; each collision costs one.
constexpr unsigned long maxGenerations = 256;

// An invalid handle fails here, so a level whose file never opened makes saves and exchanges fail
// instead of writing.
bool seek(HANDLE file, std::int64_t position) {
    return file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
}

// For example, level 2 and generation 3 append "2_3.undo" to the base name.
String undoName(const String& baseName, int level, unsigned long generation) {
    return baseName + platform::text::fromUtf8(std::to_string(level) + "_" +
                                               std::to_string(generation) + ".undo");
}

} // namespace

TUndoManager::TUndoManager(int levelCount, int tilesAcross, int tilesDown, const String& baseName,
                           const RECT* levelZeroRects, TLevelTables<TTileState>& states,
                           TCorvaneBitmap* const* levelZeroTiles)
    : levelCount_(std::clamp(levelCount, 1, UnionLevelCount)), tilesAcross_(tilesAcross),
      tilesDown_(tilesDown), rects_(levelZeroRects), states_(states), tiles_(levelZeroTiles),
      reuse_(static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesDown)) {
    // Levels beyond levelCount_ keep the invalid handle, so the destructor, seek and DiscardSteps
    // pass over them.
    files_.fill(INVALID_HANDLE_VALUE);
    openFiles(baseName);
}

TUndoManager::~TUndoManager() {
    for (int level = 0; level < UnionLevelCount; ++level) {
        if (files_[level] != INVALID_HANDLE_VALUE) {
            CloseHandle(files_[level]);
            DeleteFileW(names_[level].c_str());
        }
    }
}

void TUndoManager::openFiles(const String& baseName) {
    // A name some other image or process already uses is never opened: on a collision the whole
    // set moves to the next generation.
    for (unsigned long generation = 0; generation < maxGenerations; ++generation) {
        bool collided = false;
        for (int level = 0; level < levelCount_ && !collided; ++level) {
            names_[level] = undoName(baseName, level, generation);
            // CREATE_NEW with no sharing fails when the name exists, which is how a collision
            // shows.
            files_[level] = CreateFileW(names_[level].c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            // Any other failure leaves that level invalid and does not try another generation.
            // After maxGenerations collisions every handle stays invalid.
            collided =
                files_[level] == INVALID_HANDLE_VALUE &&
                (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
        }
        if (!collided) {
            return;
        }
        // Only files this generation created are closed and deleted; the colliding name holds an
        // invalid handle and is left alone.
        for (int level = 0; level < levelCount_; ++level) {
            if (files_[level] != INVALID_HANDLE_VALUE) {
                CloseHandle(files_[level]);
                DeleteFileW(names_[level].c_str());
                files_[level] = INVALID_HANDLE_VALUE;
            }
        }
    }
}

void TUndoManager::clearSavedFlags() {
    for (TTileState& state : states_[0]) {
        state.UndoSaved = 0;
    }
}

void TUndoManager::SaveTile(int index) {
    // Tiles already saved in this step are skipped, so the step keeps only the pixels from before
    // each tile's first change.
    if (index < 0 || static_cast<std::size_t>(index) >= reuse_.size() || !open_ ||
        states_[0][index].UndoSaved) {
        return;
    }
    Step& step = steps_.back();
    SavedTile item;
    item.index = index;
    if (EnsureTile) {
        EnsureTile(index, 0);
    }
    item.bitsPerPixel = tiles_[index]->BitsPerPixel;
    Reuse& reuse = reuse_[index];
    // Without a reuse record, the step's room grows by the tile's block size in every level. For
    // example, end 0 and BlockSize 4096 place the tile at 0 and move end to 4096.
    if (reuse.flag) {
        item.position = reuse.position;
        item.reused = true;
        reuse.flag = false;
    } else {
        item.position = step.end;
        for (int level = 0; level < levelCount_; ++level) {
            step.end[level] += states_[level][index].BlockSize;
        }
    }
    // A failed write still records the item, as invalid, and marks the tile saved; Undo then
    // reports it unrestored.
    item.valid = seek(files_[0], item.position[0]) && tiles_[index]->WriteToHandle(files_[0], 0);
    step.items.push_back(item);
    states_[0][index].UndoSaved = 1;
}

void TUndoManager::BeginStep() {
    // Only reused positions go back to the reuse records. Room taken from a step's own end is
    // covered again because the new step starts at the last done step's end.
    while (steps_.size() > done_) {
        release(steps_.back(), false);
        steps_.pop_back();
    }
    Step step;
    step.end = done_ ? steps_[done_ - 1].end : base_;
    steps_.push_back(std::move(step));
    ++done_;
    open_ = true;
    clearSavedFlags();
    // The dropped oldest step gives all its positions to reuse records, and base_ moves past its
    // room.
    while (MaxSteps > 0 && steps_.size() > static_cast<std::size_t>(MaxSteps)) {
        release(steps_.front(), true);
        base_ = steps_.front().end;
        steps_.erase(steps_.begin());
        --done_;
    }
}

bool TUndoManager::SaveRect(const RECT& rect) {
    if (!open_ || tilesAcross_ < 1 || tilesDown_ < 1 || !TileIndexAt) {
        return false;
    }
    // The last tile's rectangle gives the image's right and bottom edges.
    const RECT& last = rects_[tilesAcross_ * tilesDown_ - 1];
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min(rect.right, last.right);
    const LONG bottom = std::min(rect.bottom, last.bottom);
    if (left >= right || top >= bottom) {
        return true;
    }
    const int first = TileIndexAt(left, top);
    const int lastIndex = TileIndexAt(right - 1, bottom - 1);
    // The corner tiles fix a block of rows and columns. For example, with 4 across, indices 5 and
    // 10 give rows 1 to 2 and columns 1 to 2.
    for (int row = first / tilesAcross_; row <= lastIndex / tilesAcross_; ++row) {
        for (int column = first % tilesAcross_; column <= lastIndex % tilesAcross_; ++column) {
            SaveTile(row * tilesAcross_ + column);
        }
    }
    return true;
}

bool TUndoManager::exchange(SavedTile& item) {
    if (!item.valid) {
        return false;
    }
    if (EnsureTile) {
        EnsureTile(item.index, 0);
    }
    TCorvaneBitmap& tile = *tiles_[item.index];
    _BITMAPHANDLE* record = tile.GetBitmapHandle();
    // A tile whose depth differs from the saved one is not restored.
    if (!record || tile.BitsPerPixel != item.bitsPerPixel) {
        return false;
    }
    const auto bytes = static_cast<std::size_t>(record->BytesPerLine) * tile.Height;
    // The present pixels are held in memory so that a failed read can put them back.
    std::vector<BYTE> present(bytes);
    tile.GetRows(present.data(), record->BytesPerLine, false);
    if (!seek(files_[0], item.position[0]) || !tile.ReadFromHandle(files_[0], 0)) {
        tile.PutRows(present.data(), record->BytesPerLine, false);
        return false;
    }
    // The replaced pixels take the saved ones' place; if they cannot, the exchange cannot be
    // made back.
    item.valid = seek(files_[0], item.position[0]) &&
                 WriteBlock(files_[0], present.data(), static_cast<DWORD>(bytes), 0);
    // Every level's copy is marked not fresh, so the reduced levels are rebuilt from the restored
    // pixels.
    TTileState& base = states_[0][item.index];
    base.Blank = 0;
    base.Changed = 1;
    for (int level = 0; level < levelCount_; ++level) {
        states_[level][item.index].Fresh = 0;
    }
    return true;
}

TUndoResult TUndoManager::exchangeStep(Step& step) {
    TUndoResult result;
    result.Done = true;
    // Items are exchanged newest first, in the reverse of the order they were saved.
    for (auto item = step.items.rbegin(); item != step.items.rend(); ++item) {
        if (!exchange(*item)) {
            result.Unrestored.push_back(item->index);
        }
    }
    return result;
}

TUndoResult TUndoManager::Undo() {
    if (done_ == 0) {
        return {};
    }
    // Closing the step means edits made after an undo are not saved until BeginStep runs.
    open_ = false;
    clearSavedFlags();
    --done_;
    return exchangeStep(steps_[done_]);
}

TUndoResult TUndoManager::Redo() {
    if (done_ == steps_.size()) {
        return {};
    }
    open_ = false;
    clearSavedFlags();
    ++done_;
    return exchangeStep(steps_[done_ - 1]);
}

void TUndoManager::release(const Step& step, bool all) {
    for (const SavedTile& item : step.items) {
        Reuse& reuse = reuse_[item.index];
        // A position already held in a reuse record is kept, so the first released position for a
        // tile wins.
        if ((all || item.reused) && !reuse.flag) {
            reuse.flag = true;
            reuse.position = item.position;
        }
    }
}

void TUndoManager::DiscardSteps() {
    steps_.clear();
    done_ = 0;
    open_ = false;
    base_ = {};
    for (Reuse& reuse : reuse_) {
        reuse.flag = false;
    }
    clearSavedFlags();
    for (HANDLE file : files_) {
        if (seek(file, 0)) {
            SetEndOfFile(file);
        }
    }
}
