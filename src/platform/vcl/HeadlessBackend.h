#pragma once
// The backend without a display: windows live in memory, tests post input to them and read what
// message boxes said, and a window's picture can be saved as PNG.

#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"

#include <deque>
#include <string>
#include <vector>

namespace vcl {

struct RecordedMessageBox {
    String text;
    String caption;
    UINT type;
    int answer;
};

class HeadlessBackend : public Backend {
public:
    const char* name() const override { return "headless"; }
    // Answers the next queued answer, else the box's default button, and records the box.
    int messageBox(const String& text, const String& caption, UINT type) override;
    void present(TWinControl*, const RECT&) override { ++presents; }
    void cursorChanged(int shown) override { cursor = shown; }
    void textInput(TWinControl* control) override;
    // The clock stands still until a test moves it.
    DWORD tickCount() const override { return clock; }

    std::vector<RecordedMessageBox> boxes;
    std::deque<int> answers;
    int presents = 0;
    int cursor = 0;
    bool typing = false; // text input runs
    String inputMethod;  // the input method it runs with
    DWORD clock = 0;
};

// The backend in use when it is the headless one, else null.
HeadlessBackend* headless();

// Input as a user gives it, posted to the control's window and served before returning.
namespace input {
void mouseMove(TControl* control, int x, int y, WPARAM keys = 0);
void mouseDown(TControl* control, int x, int y, TMouseButton button = mbLeft);
void mouseUp(TControl* control, int x, int y, TMouseButton button = mbLeft);
void click(TControl* control, int x, int y);
// Clicks the middle of the control.
void click(TControl* control);
void wheel(TControl* control, int x, int y, int delta);
// With Alt held the key comes as a system key, as the window system sends it.
void key(TWinControl* window, WORD virtualKey, TShiftState shift = 0);
// Types text as character messages to the focused control.
void type(TWinControl* window, const String& text);
} // namespace input

// Paints whatever waits and writes the window's surface to a PNG file.
bool savePicture(TWinControl* window, const std::string& path);

} // namespace vcl
