/*
 * Times hints with one global state. mouseOver picks the nearest control that shows hints and
 * starts a pause. idle() compares the backend's tick count with the application's HintPause to
 * show the single shared THintWindow below the cursor, and with HintHidePause to put it away
 * again. hide and forget reset the state after clicks, keys or when a control must no longer be
 * referred to. THintWindow sizes itself to its text, paints a bordered box and reports its own
 * visibility changes to the backend.
 */
#include "platform/vcl/Hints.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"

#include <algorithm>

namespace {

// Below the mouse, clear of the cursor's picture.
constexpr int cursorHeight = 20;

// pending and showing are never both true: mouseOver clears showing before it sets pending, and
// idle clears pending when it sets showing.
struct HintState {
    TControl* control = nullptr; // the control the mouse rests on, whose hint waits or shows
    bool pending = false;
    bool showing = false;
    DWORD since = 0; // when the pause, or the showing, began
};

HintState state;

THintWindow* hintWindow() {
    // One window for every hint, kept for the life of the process.
    static THintWindow* window = new THintWindow(nullptr);
    return window;
}

// The nearest control from the one under the mouse up that shows hints.
TControl* hintControl(TControl* under) {
    // With the application's hint switch off, no control gets a hint.
    if (!Application->ShowHint()) {
        return nullptr;
    }
    for (TControl* c = under; c; c = c->Parent()) {
        if (c->ShowHint()) {
            return c;
        }
    }
    return nullptr;
}

// A control without a hint of its own shows its parent's.
String hintText(const TControl* control) {
    for (const TControl* c = control; c; c = c->Parent()) {
        if (!c->Hint().empty()) {
            return GetShortHint(c->Hint());
        }
    }
    return String();
}

// The control is kept, so mouseOver ignores further moves over that same control and a put-away
// hint does not come back until the mouse reaches another one.
void putAway() {
    if (state.showing) {
        state.showing = false;
        hintWindow()->Hide();
    }
    state.pending = false;
}

} // namespace

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    SetVisible(false);
    SetColor(clInfoBk);
    SetControlStyle(ControlStyle() | csOpaque);
}

void THintWindow::ActivateHint(POINT at, const String& text) {
    SetCaption(text);
    const SIZE extent = vcl::measureText(*Font(), text);
    // Three pixels of margin on each side across and two down, matching the TextOut offset in
    // Paint; text of 40 by 13 gives a 46 by 17 window.
    const int width = extent.cx + 6;
    const int height = extent.cy + 4;
    const SIZE screen = vcl::backend().screenSize();
    // Keeps the right edge on the screen; the max(0, …) keeps the upper bound valid when the hint
    // is wider than the screen, which puts it at x 0. On an 800-wide screen a 46-wide hint asked
    // for at 790 lands at 754.
    int x = std::clamp(static_cast<int>(at.x), 0, std::max(0, static_cast<int>(screen.cx) - width));
    int y = at.y;
    if (y + height > screen.cy) {
        // at.y already lies cursorHeight below the mouse, so this puts the hint's bottom at the
        // mouse point; on a 600-high screen with the mouse at 590 and height 17, at.y is 610 and y
        // becomes 573.
        y = std::max(0, static_cast<int>(at.y) - cursorHeight - height);
    }
    SetBounds(x, y, width, height);
    // Invalidated before showing so the new caption is painted.
    Invalidate();
    Show();
}

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->Pen()->SetColor(clBlack);
    c->Rectangle(ClientRect());
    c->Font()->Assign(Font());
    c->Font()->SetColor(clInfoText);
    // Clearing the brush after the box keeps the text from painting a background over the border.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(3, 2, Caption());
}

void THintWindow::Dispatch(TMessage& message) {
    // Visibility changes stop here and never reach the base class; the surface is made sure of
    // first so the backend has something to show.
    if (message.Msg == CM_VISIBLECHANGED) {
        ensureSurface();
        if (Visible()) {
            Invalidate();
        }
        vcl::backend().windowShown(this, Visible());
        return;
    }
    TCustomControl::Dispatch(message);
}

String GetShortHint(const String& hint) {
    // With no bar, find returns npos and the whole hint is kept; "Open|Opens a file" gives "Open".
    return hint.substr(0, hint.find(u'|'));
}

namespace vcl::hints {

void mouseOver(TControl* control) {
    TControl* wanted = hintControl(control);
    // Moves within the same control neither restart the pause nor touch a hint that shows.
    if (wanted == state.control) {
        return;
    }
    putAway();
    state.control = wanted;
    // A control that shows hints but has no text still becomes state.control, so moving inside it
    // stays quiet.
    state.pending = wanted && !hintText(wanted).empty();
    state.since = backend().tickCount();
}

void hide(bool untilAnotherControl) {
    putAway();
    if (!untilAnotherControl) {
        // Forgetting the control lets the same control show its hint again on its next mouseOver;
        // with untilAnotherControl set it stays remembered and is ignored.
        state.control = nullptr;
    }
}

void idle() {
    const DWORD now = backend().tickCount();
    // Unsigned subtraction keeps working across a tick wrap: since 0xFFFFFFF0 and now 0x10 give
    // 32.
    if (state.pending && now - state.since >= static_cast<DWORD>(Application->HintPause())) {
        const POINT cursor = cursorPos();
        state.pending = false;
        state.showing = true;
        // The hide pause counts from when the hint appeared, not from when the pause began.
        state.since = now;
        THintWindow* window = hintWindow();
        window->SetColor(Application->HintColor());
        window->ActivateHint(POINT{cursor.x, cursor.y + cursorHeight}, hintText(state.control));
    } else if (state.showing &&
               now - state.since >= static_cast<DWORD>(Application->HintHidePause())) {
        putAway();
    }
}

bool waiting() {
    return state.pending || state.showing;
}

THintWindow* shown() {
    return state.showing ? hintWindow() : nullptr;
}

void forget(TControl* control) {
    if (state.control == control) {
        hide(false);
    }
}

} // namespace vcl::hints
