#pragma once
// StatusProgress: a block-style progress bar drawn on the canvas of a host control, usually a
// panel of a status bar. Long image operations announce their total, report what is done and
// finish; the bar grows in blocks 9 pixels wide with 3-pixel gaps and is cleared at the end. The
// host creates it and fills in the geometry (owner, Left, BarWidth, block top and bottom).

#include "platform/vcl/Controls.h"

class StatusProgress {
public:
    explicit StatusProgress(TCustomControl* owner) : Owner(owner) {}

    void SetMaximum(double total);
    void Step(double done);
    void Finish();
    void Clear();

    TCustomControl* Owner = nullptr;
    int Left = 0;
    // Width of the bar's area; 6 pixels of it stay free.
    int BarWidth = 0;
    // The block being drawn: the host sets top and bottom, the bar left and right.
    RECT BlockRect{0, 0, 0, 0};
    double Maximum = 0;
    int LastBlock = 0;
    double Current = 0;
};
