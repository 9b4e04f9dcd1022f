/*
 * Draws a StatusProgress bar onto a borderless panel in a headless form and reads screen pixels
 * back to check which blocks are painted. Blocks start 12 pixels apart and fill columns 0..8 of
 * their slot, with column 9 left as a gap. The fixture sets the bar's fields directly, and the
 * tests then drive it through SetMaximum, Step and Finish.
 */
#include "document/Statusprogress.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/VclTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int panelX = 10;
constexpr int panelY = 20;

class StatusprogressTest : public vcl_test::HeadlessTest {
protected:
    // With bevel off, the panel's face colour reaches every sampled pixel. The form is updated
    // once so that the panel is on screen before the bar draws.
    StatusprogressTest() {
        form = makeForm(200, 60);
        panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(panelX, panelY, 150, 12);
        panel->SetBevelOuter(bvNone);
        form->Update();
        progress.Owner = panel;
        progress.Left = 2;
        progress.BarWidth = 126;
        progress.BlockRect.top = 2;
        progress.BlockRect.bottom = 8;
    }

    // Samples four pixels below the panel top, which falls between BlockRect's top of 2 and bottom
    // of 8.
    COLORREF at(int x) { return surfacePixel(form, panelX + x, panelY + 4); }

    // One letter per block position of the bar: what its first and last columns show, 'x' when
    // they differ from each other, '.' for the panel's own colour.
    std::string blocks() {
        std::string out;
        for (int i = 0; i < 10; ++i) {
            const COLORREF first = at(progress.Left + 12 * i);
            const COLORREF last = at(progress.Left + 12 * i + 8);
            const COLORREF gap = at(progress.Left + 12 * i + 9);
            out += first != last || gap != face ? 'x'
                   : first == face              ? '.'
                   : first == RGB(255, 0, 0)    ? 'r'
                   : first == RGB(0, 0, 128)    ? 'n'
                                                : '?';
        }
        return out;
    }

    TForm* form = nullptr;
    TPanel* panel = nullptr;
    StatusProgress progress{nullptr};
    COLORREF face = 0;
};

// Face is read from column 1, left of the bar's start at 2. The first run paints in the panel
// brush's red. With 50 of 100, five blocks show and LastBlock is 4. Ten blocks span 120 of the
// 126-pixel width. Finish clears the blocks and zeroes Current, and the run after it draws navy.
TEST_F(StatusprogressTest, BlocksGrowThenClearAndLaterRunsAreNavy) {
    face = at(1);
    panel->Canvas()->Brush()->SetColor(clRed);
    progress.SetMaximum(100);
    progress.Step(50);
    EXPECT_EQ(blocks(), "rrrrr.....");
    EXPECT_EQ(progress.LastBlock, 4);
    EXPECT_EQ(progress.Current, 50);
    progress.Step(100);
    EXPECT_EQ(blocks(), "rrrrrrrrrr");
    EXPECT_EQ(progress.LastBlock, 9);
    EXPECT_EQ(at(progress.Left + 120), face); // the six free pixels stay free
    progress.Finish();
    EXPECT_EQ(blocks(), "..........");
    EXPECT_EQ(progress.Current, 0);

    progress.SetMaximum(10);
    progress.Step(3);
    EXPECT_EQ(blocks(), "nnn.......");
    progress.Step(1000); // more than the total stops at the bar's end
    EXPECT_EQ(blocks(), "nnnnnnnnnn");
    EXPECT_EQ(at(progress.Left + 121), face);
}

// A zero or negative maximum leaves every block in the panel colour.
TEST_F(StatusprogressTest, NoMaximumDrawsNothing) {
    face = at(1);
    panel->Canvas()->Brush()->SetColor(clRed);
    for (double maximum : {0.0, -5.0}) {
        progress.SetMaximum(maximum);
        progress.Step(50);
        EXPECT_EQ(blocks(), "..........");
    }
}

} // namespace
