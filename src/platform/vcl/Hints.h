#pragma once
// Hints: once the mouse has rested on a control that shows hints for the application's pause, a
// small window below the mouse shows the control's hint, until the mouse leaves, a button is
// pressed, a key is struck or the application's hide pause has passed.

#include "platform/vcl/Controls.h"

class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* owner);
    String ClassName() const override { return u"THintWindow"; }
    // Sizes the window to the text and shows it with its top-left corner at a screen point,
    // moved back onto the screen where it would leave it.
    void ActivateHint(POINT at, const String& text);
    void Paint() override;
    void Dispatch(TMessage& message) override;
};

// The part of a hint before its bar ("Open|Opens a file" shows "Open").
String GetShortHint(const String& hint);

namespace vcl::hints {
// The mouse moved over a control (the deepest under it, disabled or not; null for none).
void mouseOver(TControl* control);
// Puts the hint away; after a click or a key it comes back only on another control.
void hide(bool untilAnotherControl);
// Shows a hint whose pause has passed and hides one shown long enough; the loop calls it when
// idle.
void idle();
// Whether a hint waits to show or to hide, so the loop has to come back to idle() in time.
bool waiting();
// The hint window while it shows a hint, else null.
THintWindow* shown();
void forget(TControl* control);
} // namespace vcl::hints
