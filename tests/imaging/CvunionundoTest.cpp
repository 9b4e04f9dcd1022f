/*
 * Checks the undo manager of a union image. A randomized test drives edits, undos and redos on an
 * 8-bit image under a small tile budget. It compares every round against whole-image row copies
 * kept on undo and redo stacks. Smaller tests check that tiles reach the undo file only inside an
 * open step and only once per step, that steps beyond MaxSteps are dropped, and how a failed save
 * is reported.
 */
#include "UnionFixture.h"

#include <cstring>
#include <random>

using testing_support::readFile;

namespace {

using Rows = std::vector<std::string>;

class UndoTest : public UnionTest {
protected:
    // Size of the undo file for the given level, read through the name the manager records.
    std::size_t undoBytes(const TUnionBitmap& image, int level = 0) const {
        return readFile(native(image.UndoManager->FileNames()[level])).size();
    }

    // GetRowSpan yields the start of the row, hence the memset at row + x. The span is written
    // back inside the open row access.
    static void writeSpan(TUnionBitmap& image, int y, int x, int width, BYTE value) {
        ASSERT_TRUE(image.BeginRowAccess());
        BYTE* row = image.GetRowSpan(y, x, width);
        ASSERT_NE(row, nullptr);
        std::memset(row + x, value, static_cast<std::size_t>(width));
        image.PutRowSpan(y, x, width);
        image.EndRowAccess();
    }
};

TEST_F(UndoTest, UndoAndRedoFollowAPlainCopyOfTheImage) {
    // MaxSteps 0 leaves the model's undo stack untrimmed; 3 drops the oldest state beyond three.
    for (int maxSteps : {0, 3}) {
        SCOPED_TRACE(maxSteps);
        TileBudget::SetLimit(4 * 480 * 480); // eviction and swap-in all the time
        std::mt19937 random(11 + maxSteps);
        TUnionBitmap image;
        ASSERT_TRUE(image.Create(1100, 1000, 8, nullptr));
        image.SetBackgroundColor(0x01000000);
        image.UndoManager->MaxSteps = maxSteps;
        Rows model(image.Height, std::string(rowBytes(image), '\0'));
        std::vector<Rows> undo;
        std::vector<Rows> redo;
        for (int round = 0; round < 160; ++round) {
            // Values 0 to 5 edit, 6 and 7 undo, and 8 and 9 redo.
            const unsigned op = random() % 10;
            if (op < 6) {
                // The pre-edit copy goes on the undo stack, and any new edit clears the redo
                // stack.
                undo.push_back(model);
                if (maxSteps && undo.size() > static_cast<std::size_t>(maxSteps)) {
                    undo.erase(undo.begin());
                }
                redo.clear();
                // The step is opened before any write, so the tiles touched are saved into it.
                image.UndoManager->BeginStep();
                const BYTE value = static_cast<BYTE>(round + 1);
                if (op == 5) {
                    // An edit through the tiles themselves saves its rectangle first.
                    const int left = static_cast<int>(random() % 1000);
                    const int top = static_cast<int>(random() % 900);
                    const RECT rect{left, top, left + 150, top + 100};
                    ASSERT_TRUE(image.UndoManager->SaveRect(rect));
                    image.FillRect(0x01000000u | value, rect);
                    for (int y = top; y < top + 100; ++y) {
                        // left can reach 999, so 999 + 150 is cut to the 1100-pixel width. top +
                        // 100 is at most 999 and always fits.
                        const int right = std::min(left + 150, 1100);
                        std::memset(model[y].data() + left, value, right - left);
                    }
                } else {
                    for (unsigned span = random() % 4 + 1; span > 0; --span) {
                        const int y = static_cast<int>(random() % image.Height);
                        const int x = static_cast<int>(random() % image.Width);
                        // Width runs from 1 to Width - x, so x = 1099 gives a one-pixel span.
                        const int width = static_cast<int>(random() % (image.Width - x)) + 1;
                        writeSpan(image, y, x, width, value);
                        std::memset(model[y].data() + x, value, width);
                    }
                }
            } else {
                const bool back = op < 8;
                auto& from = back ? undo : redo;
                auto& to = back ? redo : undo;
                const TUndoResult result =
                    back ? image.UndoManager->Undo() : image.UndoManager->Redo();
                // Done must be true exactly when the model has a state to return to, and no tile
                // may be left unrestored.
                ASSERT_EQ(result.Done, !from.empty());
                EXPECT_TRUE(result.Unrestored.empty());
                if (!from.empty()) {
                    to.push_back(model);
                    model = from.back();
                    from.pop_back();
                }
            }
            // Counts and pixels are checked every round, so the constant eviction and swap-in must
            // not lose a saved tile.
            ASSERT_EQ(image.UndoManager->UndoCount(), static_cast<int>(undo.size()));
            ASSERT_EQ(image.UndoManager->RedoCount(), static_cast<int>(redo.size()));
            ASSERT_EQ(readRows(image), model) << "round " << round << " op " << op;
        }
    }
}

TEST_F(UndoTest, TilesAreSavedOncePerStepAndOnlyWithAStepOpen) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1000, 1000, 8, nullptr));
    for (int y = 480; y < 960; y += 50) {
        writeSpan(image, y, 0, 1000, 1);
    }
    EXPECT_EQ(undoBytes(image), 0u);
    for (const TTileState& state : image.TileStates[0]) {
        EXPECT_EQ(state.UndoSaved, 0);
    }

    image.UndoManager->BeginStep();
    // Rows 500 and 501 fall in the same tile row, indices 3 to 5. A file holding exactly their
    // BlockSize sum shows the second write saved nothing new.
    writeSpan(image, 500, 0, 1000, 2);
    writeSpan(image, 501, 0, 1000, 3);
    std::size_t expected = 0;
    for (int index = 0; index < 9; ++index) {
        EXPECT_EQ(image.TileStates[0][index].UndoSaved, index / 3 == 1 ? 1 : 0);
        expected += index / 3 == 1 ? image.TileStates[0][index].BlockSize : 0;
    }
    EXPECT_EQ(undoBytes(image), expected);
    for (int level = 1; level < UnionLevelCount; ++level) {
        EXPECT_EQ(undoBytes(image, level), 0u); // room is kept there, nothing written
    }

    // After discarding, the level-0 file is empty, nothing can be undone and no step stays open.
    image.UndoManager->DiscardSteps();
    EXPECT_EQ(undoBytes(image), 0u);
    EXPECT_FALSE(image.UndoManager->Undo().Done);
    EXPECT_FALSE(image.UndoManager->StepOpen());
}

TEST_F(UndoTest, DroppedStepsLendTheirRoomToLaterSaves) {
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(480, 480, 8, nullptr));
    image.UndoManager->MaxSteps = 2;
    for (int step = 0; step < 6; ++step) {
        image.UndoManager->BeginStep();
        writeSpan(image, 0, 0, 480, static_cast<BYTE>(step));
    }
    // Six steps with MaxSteps 2 leave just two blocks of 480 * 480 bytes.
    EXPECT_EQ(undoBytes(image), 2u * 480 * 480);
    EXPECT_EQ(image.UndoManager->UndoCount(), 2);
    // Two undos step back from value 5 through 4 to 3; a third fails because the older steps were
    // dropped.
    ASSERT_TRUE(image.UndoManager->Undo().Done);
    ASSERT_TRUE(image.UndoManager->Undo().Done);
    EXPECT_FALSE(image.UndoManager->Undo().Done);
    ASSERT_TRUE(image.BeginRowAccess());
    EXPECT_EQ(image.GetRow(0)[0], 3);
    image.EndRowAccess();
}

TEST_F(UndoTest, ATileWhoseSaveFailedKeepsItsPixels) {
    TUnionBitmap image;
    std::filesystem::remove_all(temp.path()); // no swap file, no undo files
    ASSERT_TRUE(image.Create(960, 10, 8, nullptr));
    image.UndoManager->BeginStep();
    writeSpan(image, 5, 0, 960, 9);
    // With the directory gone the save fails, yet Undo reports done, lists the entries {1, 0} as
    // unrestored and keeps value 9 at column 700.
    const TUndoResult result = image.UndoManager->Undo();
    EXPECT_TRUE(result.Done);
    EXPECT_EQ(result.Unrestored, (std::vector<int>{1, 0}));
    ASSERT_TRUE(image.BeginRowAccess());
    EXPECT_EQ(image.GetRow(5)[700], 9);
    image.EndRowAccess();
    // Recreates the directory removed above.
    std::filesystem::create_directory(temp.path());
}

} // namespace
