#pragma once
// The narrow interface between the component framework and what shows its windows. Every call
// has a neutral default, so a backend implements only what it can show; the headless backend
// keeps windows in memory for tests and pictures.

#include "platform/kernel/Messages.h"
#include "platform/kernel/Text.h"
#include "platform/kernel/WinTypes.h"

#include <memory>

class TWinControl;

namespace vcl {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // A top-level window was shown or hidden; its surface holds what it shows.
    virtual void windowShown(TWinControl*, bool) {}
    // Caption, position or size of a top-level window changed.
    virtual void windowChanged(TWinControl*) {}
    virtual void windowDestroyed(TWinControl*) {}
    // Part of a window's surface changed and should reach the screen.
    virtual void present(TWinControl*, const RECT&) {}
    // Text input runs for this focused control, which takes characters, with the input method
    // it names (empty: the default one); null stops it.
    virtual void textInput(TWinControl*) {}
    // The mouse entered a control showing this cursor (one of the crXxx numbers).
    virtual void cursorChanged(int) {}
    // A modal message box: answers the button the user chose (IDOK, IDCANCEL, ...).
    virtual int messageBox(const String& text, const String& caption, UINT type) = 0;
    virtual String clipboardText() { return clipboard_; }
    virtual void setClipboardText(const String& text) { clipboard_ = text; }
    // Screen size, for centring forms.
    virtual SIZE screenSize() const { return SIZE{1024, 768}; }
    // Milliseconds, for pauses such as a hint's.
    virtual DWORD tickCount() const { return GetTickCount(); }

private:
    String clipboard_;
};

// The backend in use: the one installed, else chosen by FABRISK_DISPLAY ("sdl" or "headless"),
// else sdl when a display is present and headless otherwise.
Backend& backend();
void setBackend(std::unique_ptr<Backend> backend);
std::unique_ptr<Backend> makeHeadlessBackend();
// Null when SDL cannot open a display.
std::unique_ptr<Backend> makeSdlBackend();

} // namespace vcl
