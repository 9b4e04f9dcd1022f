/*
 * Draws the progress bar. SetMaximum restarts the block count, Step fills blocks up to the
 * reported share, and Finish fills up to the total and then clears. Clear repaints the area in
 * button face and restores the navy brush for later blocks.
 */
#include "document/Statusprogress.h"

#include <algorithm>

namespace {

// Each block takes 9 pixels and leaves a 3-pixel gap.
constexpr int blockPitch = 12;
constexpr int blockWidth = 9;
constexpr int freePixels = 6;

} // namespace

void StatusProgress::SetMaximum(double total) {
    Maximum = total;
    LastBlock = 0;
}

void StatusProgress::Step(double done) {
    Current = done;
    if (!Owner || !(Maximum > 0)) {
        return;
    }
    // Work reported beyond the total, below zero or as NaN never draws outside the bar's area.
    const double area = std::max(BarWidth - freePixels, 0);
    const double length = (BarWidth - freePixels) * done / Maximum;
    // For example, BarWidth 126 with Maximum 100 and done 50 gives length 60, so 5 blocks.
    const int blocks = static_cast<int>(length > 0 ? std::min(length, area) : 0.0) / blockPitch;
    TCanvas* canvas = Owner->Canvas();
    for (int i = LastBlock; i < blocks; ++i) {
        BlockRect.left = Left + blockPitch * i;
        BlockRect.right = BlockRect.left + blockWidth;
        canvas->FillRect(BlockRect);
        LastBlock = i;
    }
}

void StatusProgress::Finish() {
    Step(Maximum);
    Clear();
}

void StatusProgress::Clear() {
    Current = 0;
    if (!Owner) {
        return;
    }
    TCanvas* canvas = Owner->Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    BlockRect.left = Left;
    canvas->FillRect(BlockRect);
    canvas->Brush()->SetColor(clNavy);
}
