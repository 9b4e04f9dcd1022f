/*
 * Drives the font dialog with no real screen. The family list must be non-empty and sorted. A
 * first Execute picks a family and the first size from inside OnShow and confirms, and a second
 * Execute is cancelled. All input is sent from OnShow because Execute runs its own loop until the
 * dialog closes, and once it returns the dialog's form no longer exists.
 */
#include "VclTestSupport.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

#include <cstdlib>
#include <filesystem>

namespace {

using vcl_test::HeadlessTest;
namespace input = vcl::input;

TEST_F(HeadlessTest, FontDialogListsInstalledFamiliesAndReturnsTheChoice) {
    const auto families = vcl::fontFamilies();
    ASSERT_FALSE(families.empty());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));

    TFontDialog dialog(nullptr);
    dialog.Font()->SetName(u"MS Sans Serif");
    dialog.Font()->SetStyle(fsBold);
    bool shown = false;
    dialog.OnShow = [&](TObject*) {
        shown = true;
        TListBox* list = dialog.familyList();
        const int dejavu = list->IndexOf(u"DejaVu Sans");
        ASSERT_GE(dejavu, 0);
        list->SetTopIndex(dejavu);
        const int row = dejavu - list->TopIndex();
        // The row is taken relative to TopIndex because the list may not scroll the item to the
        // top; with the item at 12, TopIndex 9 and rows 16 high, the click lands at y = 2 + 48 + 8
        // = 58, the middle of the fourth visible row.
        input::click(list, 20, 2 + row * list->ItemHeight() + list->ItemHeight() / 2);
        EXPECT_EQ(list->ItemIndex(), dejavu);
        TListBox* sizes = dialog.sizeList();
        sizes->SetFocus();
        input::key(dialog.dialogForm(), VK_HOME); // 8 points
        if (const char* dir = std::getenv("FABRISK_PICTURE_DIR")) {
            vcl::savePicture(dialog.dialogForm(),
                             (std::filesystem::path(dir) / "vcl-font-dialog.png").string());
        }
        input::click(dialog.okButton());
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog.Font()->Name(), u"DejaVu Sans");
    EXPECT_EQ(dialog.Font()->Size(), 8);
    EXPECT_EQ(dialog.Font()->Style(), unsigned(fsBold)); // not chosen here, kept
    EXPECT_EQ(dialog.dialogForm(), nullptr);

    // Escape cancels and changes nothing.
    dialog.OnShow = [&](TObject*) {
        dialog.familyList()->SetFocus();
        input::key(dialog.dialogForm(), VK_HOME);
        input::key(dialog.dialogForm(), VK_ESCAPE);
    };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Font()->Name(), u"DejaVu Sans");
}

} // namespace
