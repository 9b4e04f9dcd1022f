/*
 * Gives TEdit an integer value held in its text: Value() parses the text and clamps it to
 * MinValue..MaxValue, SetValue() writes the clamped number back, and the text is normalised when
 * the focus leaves. Up and down arrows and two half-height buttons in a column at the right step
 * the value by Increment; that column is removed from the edit's text area and painted over it
 * after the edit paints.
 */
#include "platform/vcl/Spin.h"

#include "platform/vcl/SysUtils.h"

TSpinEdit::TSpinEdit(TComponent* owner) : TEdit(owner) {
    SetText(u"0");
}

// With max below min the range collapses to min, so min 5 and max 3 turn every value into 5.
int TSpinEdit::checkValue(int v) const {
    // Equal limits mean no limit, as in the framework.
    if (maxValue_ != minValue_) {
        v = std::clamp(v, minValue_, std::max(minValue_, maxValue_));
    }
    return v;
}

void TSpinEdit::SetMinValue(int v) {
    minValue_ = v;
}

void TSpinEdit::SetMaxValue(int v) {
    maxValue_ = v;
}

int TSpinEdit::Value() const {
    // Non-numeric text reads as MinValue before clamping, so "abc" with limits 10..20 gives 10.
    return checkValue(StrToIntDef(Text(), minValue_));
}

void TSpinEdit::SetValue(int v) {
    SetText(IntToStr(checkValue(v)));
}

RECT TSpinEdit::textRect() const {
    RECT r = TEdit::textRect();
    r.right -= buttonWidth();
    return r;
}

void TSpinEdit::Dispatch(TMessage& message) {
    if (message.Msg == WM_KILLFOCUS) {
        // What was typed is read back as a number in range when the focus leaves.
        const String normal = IntToStr(Value());
        if (normal != Text()) {
            SetText(normal);
        }
    }
    TEdit::Dispatch(message);
}

void TSpinEdit::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_UP || key == VK_DOWN) {
        // The arrow is consumed so TEdit does not also act on it.
        SetValue(Value() + (key == VK_UP ? increment_ : -increment_));
        key = 0;
        return;
    }
    TEdit::KeyDown(key, shift);
}

void TSpinEdit::KeyPress(WCHAR& key) {
    // Control characters such as backspace still reach TEdit; signs and digits may land anywhere
    // in the text, and Value() falls back to MinValue when the result does not parse.
    const bool control = key < 32;
    const bool numeric = (key >= u'0' && key <= u'9') || key == u'-' || key == u'+';
    if (!editorEnabled_ || (!control && !numeric)) {
        key = 0;
        return;
    }
    TEdit::KeyPress(key);
}

void TSpinEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The 15-pixel column inside the 2-pixel border is the buttons; the upper half steps up and
    // the lower half down.
    if (button == mbLeft && x >= Width() - 2 - buttonWidth()) {
        pressed_ = y < Height() / 2 ? 1 : -1;
        SetValue(Value() + pressed_ * increment_);
        Invalidate();
        return;
    }
    TEdit::MouseDown(button, shift, x, y);
}

void TSpinEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (pressed_) {
        pressed_ = 0;
        Invalidate();
    }
    TEdit::MouseUp(button, shift, x, y);
}

void TSpinEdit::Paint() {
    TEdit::Paint();
    TCanvas* c = Canvas();
    const int left = Width() - 2 - buttonWidth();
    const int middle = Height() / 2;
    // The two buttons split the height at the middle, each inset 2 pixels from the edges of the
    // control.
    const RECT halves[2] = {{left, 2, Width() - 2, middle},
                            {left, middle, Width() - 2, Height() - 2}};
    for (int i = 0; i < 2; ++i) {
        RECT r = halves[i];
        const bool down = pressed_ == (i == 0 ? 1 : -1);
        if (down) {
            Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
        } else {
            Frame3D(c, r, cl3DLight, cl3DDkShadow, 1);
            Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
        }
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(r);
        // A small triangle, pointing up on the upper half and down on the lower.
        const int cx = (r.left + r.right) / 2;
        const int cy = (r.top + r.bottom) / 2;
        c->Pen()->SetColor(enabledWithParents() ? clBtnText : clGrayText);
        for (int row = 0; row < 3; ++row) {
            // Rows 0 to 2 are 1, 3 and 5 pixels wide on the upper button and the reverse on the
            // lower, all centred on cx.
            const int reach = i == 0 ? row : 2 - row;
            c->MoveTo(cx - reach, cy - 1 + row);
            c->LineTo(cx + reach + 1, cy - 1 + row);
        }
    }
}
