/*
 * Lets tests drive the program without a display. The headless backend answers message boxes from
 * a queue the test fills, records each box, counts presents and tracks whether text input is
 * running. The input helpers turn mouse, wheel, key and typing actions into window messages posted
 * to the control's top-level window. Each post is followed by ProcessMessages, so the effect has
 * already happened when a helper returns. savePicture paints whatever is pending and writes the
 * top-level surface to a PNG file.
 */
#include "platform/vcl/HeadlessBackend.h"

#include "platform/gdi/PngWriter.h"
#include "platform/vcl/Dialogs.h"

#include <iostream>

namespace vcl {

int HeadlessBackend::messageBox(const String& text, const String& caption, UINT type) {
    // Queued answers are used first in, first out, so a test queues them in the order its boxes
    // will appear; with an empty queue the box's default button answers.
    int answer = defaultAnswer(type);
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    // The record holds the answer actually returned, whether it was queued or the default.
    boxes.push_back(RecordedMessageBox{text, caption, type, answer});
    // Nobody sees a headless box, so its text also goes where a person running the program looks.
    std::cerr << platform::text::toUtf8(caption.empty() ? text : caption + u": " + text) << '\n';
    return answer;
}

void HeadlessBackend::textInput(TWinControl* control) {
    // A null control ends text input and clears the input method.
    typing = control != nullptr;
    inputMethod = control ? control->ImeName() : String();
}

std::unique_ptr<Backend> makeHeadlessBackend() {
    return std::make_unique<HeadlessBackend>();
}

HeadlessBackend* headless() {
    // Null whenever another backend is installed, because the dynamic_cast fails.
    return dynamic_cast<HeadlessBackend*>(&backend());
}

namespace input {
namespace {

LPARAM at(TControl* control, int x, int y) {
    // Turns a control-relative point into window coordinates and packs x into the low word and y
    // into the high word, each cut to 16 bits; origin (10,20) with point (5,5) gives x 15, y 25.
    const POINT o = control->windowOrigin();
    return MAKELONG(static_cast<WORD>(o.x + x), static_cast<WORD>(o.y + y));
}

void post(TControl* control, UINT message, WPARAM wParam, LPARAM lParam) {
    // A control with no top-level window gets nothing posted and nothing processed.
    if (TWinControl* top = control->topLevel()) {
        PostMessageW(top->Handle(), message, wParam, lParam);
        Application->ProcessMessages();
    }
}

} // namespace

void mouseMove(TControl* control, int x, int y, WPARAM keys) {
    post(control, WM_MOUSEMOVE, keys, at(control, x, y));
}

void mouseDown(TControl* control, int x, int y, TMouseButton button) {
    static constexpr UINT messages[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr WPARAM keys[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
    // Both tables are indexed by the button's enumeration value, so their entries must follow
    // TMouseButton's order.
    post(control, messages[button], keys[button], at(control, x, y));
}

void mouseUp(TControl* control, int x, int y, TMouseButton button) {
    static constexpr UINT messages[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    // The up message carries no key state, since the button is no longer held.
    post(control, messages[button], 0, at(control, x, y));
}

void click(TControl* control, int x, int y) {
    // The move comes first, so handlers that track the pointer see it there before the press; the
    // button is the left one by default.
    mouseMove(control, x, y);
    mouseDown(control, x, y);
    mouseUp(control, x, y);
}

void click(TControl* control) {
    // A 100 by 30 control is clicked at (50,15).
    click(control, control->Width() / 2, control->Height() / 2);
}

void wheel(TControl* control, int x, int y, int delta) {
    // Unlike the other mouse messages, the wheel's lParam holds screen coordinates; the delta goes
    // in wParam's high word and the key state in its low word stays 0.
    const POINT screen = control->ClientToScreen(POINT{x, y});
    post(control, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, static_cast<WORD>(delta))),
         MAKELONG(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
}

void key(TWinControl* window, WORD virtualKey, TShiftState shift) {
    const TShiftState before = keyboardShift();
    // Handlers that read keyboardShift see the requested shift while the key is handled, and the
    // previous shift comes back afterwards.
    setKeyboardShift(shift);
    const bool system = shift & ssAlt;
    post(window, system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, 0);
    post(window, system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, 0);
    setKeyboardShift(before);
}

void type(TWinControl* window, const String& text) {
    // Each UTF-16 unit becomes one WM_CHAR, so a character outside the basic plane arrives as two
    // surrogate messages.
    for (char16_t c : text) {
        post(window, WM_CHAR, c, 0);
    }
}

} // namespace input

bool savePicture(TWinControl* window, const std::string& path) {
    TWinControl* top = window->topLevel();
    // The order matters: the surface must exist before anything is painted, pending messages are
    // served next, and Update then paints what is still invalid before the bitmap is written.
    top->ensureSurface();
    Application->ProcessMessages();
    top->Update();
    return platform::gdi::writePng(top->surface()->bitmap, path);
}

} // namespace vcl
