/*
 * Draws a panel as an optional one-pixel frame, then the outer and inner bevels, then a solid fill
 * in the control's colour, then the caption placed by its alignment. Each setter stores a value
 * that the next Paint reads.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/StdCtrls.h"

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
    SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
}

void TPanel::SetBevelOuter(TBevelCut v) {
    update(bevelOuter_, v);
}

void TPanel::SetBevelInner(TBevelCut v) {
    update(bevelInner_, v);
}

void TPanel::SetBevelWidth(int v) {
    // The current width, zero and negative widths are all ignored, so none of them causes a
    // repaint.
    if (v != bevelWidth_ && v > 0) {
        bevelWidth_ = v;
        Invalidate();
    }
}

void TPanel::SetBorderStyle(TBorderStyle v) {
    update(borderStyle_, v);
}

void TPanel::SetAlignment(TAlignment v) {
    update(alignment_, v);
}

void TPanel::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    if (borderStyle_ == bsSingle) {
        Frame3D(c, r, clWindowFrame, clWindowFrame, 1);
    }
    // The outer cut is drawn before the inner one. bvNone draws nothing, and bvSpace draws a frame
    // in the panel's own colour.
    for (TBevelCut cut : {bevelOuter_, bevelInner_}) {
        if (cut == bvRaised) {
            Frame3D(c, r, clBtnHighlight, clBtnShadow, bevelWidth_);
        } else if (cut == bvLowered) {
            Frame3D(c, r, clBtnShadow, clBtnHighlight, bevelWidth_);
        } else if (cut == bvSpace) {
            Frame3D(c, r, Color(), Color(), bevelWidth_);
        }
    }
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    if (!Caption().empty()) {
        c->Font()->Assign(Font());
        const int w = c->TextWidth(vcl::shownCaption(Caption()));
        // Centring uses the whole Width(), while the left and right cases use the client rectangle
        // with a two-pixel margin. For example, Width 185 and text 45 pixels wide give x = (185 -
        // 45) / 2 = 70.
        const int x = alignment_ == taCenter        ? (Width() - w) / 2
                      : alignment_ == taLeftJustify ? r.left + 2
                                                    : r.right - 2 - w;
        vcl::drawCaption(c, r, x, Caption(), enabledWithParents());
    }
}
