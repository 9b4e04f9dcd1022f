/*
 * Connects the framework's windows to SDL: each top-level control gets an SDL window, a software
 * renderer and a streaming texture, and SDL input is turned into Windows-style messages posted to
 * the control's handle. The constructor registers pump() as the message loop's event source, so
 * SDL events are only read when the framework asks for them; translate() maps each event and uses
 * formOf() to find the control by window id. Windows are made lazily the first time one is shown,
 * and present() copies the control's 32-bit surface bitmap into the texture whenever it is shown,
 * exposed or repainted. The key and modifier state read by mouseKeys() is the one stored by
 * setKeyboardShift() on the last key event, so mouse messages carry the modifiers as of that
 * event.
 */
#include "platform/vcl/Backend.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <SDL.h>

#include <map>

namespace vcl {

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

// Letters map to the uppercase ASCII codes and digits to '0'..'9', which is how virtual key codes
// number them; any other key returns 0, and translate() drops key events that map to 0.
WPARAM virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<WPARAM>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<WPARAM>('0' + (key - SDLK_0));
    }
    switch (key) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    default:
        return 0;
    }
}

// Folds SDL's left and right modifier bits into the three shift flags, so either Shift key gives
// ssShift.
TShiftState shiftOf(Uint16 mods) {
    TShiftState shift = 0;
    if (mods & KMOD_SHIFT) {
        shift |= ssShift;
    }
    if (mods & KMOD_CTRL) {
        shift |= ssCtrl;
    }
    if (mods & KMOD_ALT) {
        shift |= ssAlt;
    }
    return shift;
}

// Builds the MK_ flags of a mouse message from SDL's button mask plus the stored keyboard shift;
// Alt has no MK_ flag and is left out.
WPARAM mouseKeys(Uint32 buttons) {
    WPARAM keys = 0;
    if (buttons & SDL_BUTTON_LMASK) {
        keys |= MK_LBUTTON;
    }
    if (buttons & SDL_BUTTON_RMASK) {
        keys |= MK_RBUTTON;
    }
    if (buttons & SDL_BUTTON_MMASK) {
        keys |= MK_MBUTTON;
    }
    const TShiftState shift = keyboardShift();
    if (shift & ssShift) {
        keys |= MK_SHIFT;
    }
    if (shift & ssCtrl) {
        keys |= MK_CONTROL;
    }
    return keys;
}

// Packs client coordinates into an LPARAM, x in the low word and y in the high; each is cut to 16
// bits, so -1 becomes 0xFFFF and reads back as -1 only when taken as a signed short.
LPARAM point(int x, int y) {
    return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
}

class SdlBackend : public Backend {
public:
    SdlBackend() {
        // The message loop calls pump() whenever it wants events, so nothing is read from SDL
        // outside that call.
        platform::messages::setEventSource([this] { pump(); });
    }
    ~SdlBackend() override {
        // Unregistered first so the loop cannot call pump() on a backend being torn down; cursors
        // and windows are then freed before SDL_Quit.
        platform::messages::setEventSource(nullptr);
        for (auto& [id, cursor] : cursors_) {
            SDL_FreeCursor(cursor);
        }
        for (auto& [form, w] : windows_) {
            destroy(w);
        }
        SDL_Quit();
    }

    const char* name() const override { return "sdl"; }

    // Hiding touches only a window that already exists; showing creates it on first use and then
    // draws the whole surface at once so the window does not appear empty.
    void windowShown(TWinControl* form, bool shown) override {
        if (!shown) {
            if (auto found = windows_.find(form); found != windows_.end()) {
                SDL_HideWindow(found->second.window);
            }
            return;
        }
        Window& w = windowFor(form);
        SDL_ShowWindow(w.window);
        present(form, RECT{0, 0, form->Width(), form->Height()});
    }

    // Nothing happens for controls without a window yet, since windowFor() reads caption, position
    // and size when it creates one.
    void windowChanged(TWinControl* form) override {
        auto found = windows_.find(form);
        if (found == windows_.end()) {
            return;
        }
        Window& w = found->second;
        SDL_SetWindowTitle(w.window, platform::text::toUtf8(form->Caption()).c_str());
        if (!dynamic_cast<TCustomForm*>(form)) {
            // Windows that are not forms (hints) go where the framework puts them.
            SDL_SetWindowPosition(w.window, form->Left(), form->Top());
        }
        // A size change also rebuilds the texture, because SDL textures have a fixed size.
        if (w.width != form->Width() || w.height != form->Height()) {
            SDL_SetWindowSize(w.window, form->Width(), form->Height());
            makeTexture(w, form->Width(), form->Height());
        }
    }

    void windowDestroyed(TWinControl* form) override {
        if (auto found = windows_.find(form); found != windows_.end()) {
            destroy(found->second);
            windows_.erase(found);
        }
    }

    // The rectangle is ignored: the whole surface is uploaded each time. Nothing is drawn until
    // both the window and the surface exist.
    void present(TWinControl* form, const RECT&) override {
        auto found = windows_.find(form);
        WindowSurface* s = form->surface();
        if (found == windows_.end() || !s) {
            return;
        }
        Window& w = found->second;
        // The surface can differ in size from the texture, for example right after a resize, so
        // the texture follows the surface.
        if (w.width != s->width || w.height != s->height) {
            makeTexture(w, s->width, s->height);
        }
        BITMAP info{};
        // Only a bitmap whose pixel memory is reachable (bmBits set) can be copied; bmWidthBytes
        // is passed as the row pitch, so padded rows are handled.
        if (!GetObjectW(s->bitmap, sizeof(info), &info) || !info.bmBits) {
            return;
        }
        // The surface is 32-bit blue, green, red, unused: the texture's ARGB in memory order.
        SDL_UpdateTexture(w.texture, nullptr, info.bmBits, info.bmWidthBytes);
        // Clear, copy and present redraw the full window from the texture, stretched to the window
        // size if the two differ.
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
        SDL_RenderPresent(w.renderer);
    }

    // A null control means no control wants text, so composition and text events stop.
    void textInput(TWinControl* control) override {
        if (!control) {
            SDL_StopTextInput();
            return;
        }
        // SDL runs the system's input method and cannot pick one by name; a control naming
        // another one starts text input afresh, so a composition begun for the last control
        // does not carry over.
        if (SDL_IsTextInputActive() && control->ImeName() != imeName_) {
            SDL_StopTextInput();
        }
        // Remembered so the next control can be compared against it.
        imeName_ = control->ImeName();
        // The input method's candidate list opens by the control.
        const POINT origin = control->windowOrigin();
        // The rectangle is in window coordinates: the control's origin in its window plus its own
        // size.
        SDL_Rect area{origin.x, origin.y, control->Width(), control->Height()};
        SDL_SetTextInputRect(&area);
        SDL_StartTextInput();
    }

    // Framework cursor codes without an SDL system cursor fall back to the arrow.
    void cursorChanged(int cursor) override {
        SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
        switch (cursor) {
        case crIBeam:
            id = SDL_SYSTEM_CURSOR_IBEAM;
            break;
        case crCross:
            id = SDL_SYSTEM_CURSOR_CROSSHAIR;
            break;
        case crHandPoint:
            id = SDL_SYSTEM_CURSOR_HAND;
            break;
        case crHourGlass:
            id = SDL_SYSTEM_CURSOR_WAIT;
            break;
        case crSizeNS:
            id = SDL_SYSTEM_CURSOR_SIZENS;
            break;
        case crSizeWE:
            id = SDL_SYSTEM_CURSOR_SIZEWE;
            break;
        case crNo:
            id = SDL_SYSTEM_CURSOR_NO;
            break;
        case crDrag:
            id = SDL_SYSTEM_CURSOR_SIZEALL;
            break;
        default:
            break;
        }
        // One SDL cursor per system id is made on first use and kept until the destructor frees
        // them; if creation fails the entry stays null, the cursor is left as it was and creation
        // is tried again next time.
        SDL_Cursor*& made = cursors_[id];
        if (!made) {
            made = SDL_CreateSystemCursor(id);
        }
        if (made) {
            SDL_SetCursor(made);
        }
    }

    // Shows SDL's message box with the buttons and default that the type flags call for and
    // returns the chosen answer as an ID code.
    int messageBox(const String& text, const String& caption, UINT type) override {
        const std::vector<int> answers = messageBoxButtons(type);
        std::vector<std::string> labels;
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (int answer : answers) {
            // All labels are converted before any button is built, so the c_str() pointers kept in
            // the buttons are not moved by the vector growing.
            labels.push_back(platform::text::toUtf8(buttonCaption(answer)));
        }
        const int chosen = defaultAnswer(type);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            Uint32 flags = 0;
            if (answers[i] == chosen) {
                flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            }
            // With Yes, No and Cancel together both No and Cancel carry the Escape flag.
            if (answers[i] == IDCANCEL || answers[i] == IDNO) {
                flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            }
            buttons.push_back(SDL_MessageBoxButtonData{flags, answers[i], labels[i].c_str()});
        }
        const std::string message = platform::text::toUtf8(text);
        const std::string title = platform::text::toUtf8(caption);
        // The icon sits in bits 4 to 7 of the type; stop maps to an error box, exclamation to a
        // warning, and any other icon or none to information.
        const UINT icon = type & 0xF0;
        const Uint32 kind = icon == MB_ICONSTOP          ? SDL_MESSAGEBOX_ERROR
                            : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                         : SDL_MESSAGEBOX_INFORMATION;
        SDL_MessageBoxData data{kind,
                                nullptr,
                                title.c_str(),
                                message.c_str(),
                                static_cast<int>(buttons.size()),
                                buttons.data(),
                                nullptr};
        // If the box cannot be shown, or is closed without a button so pressed comes back
        // negative, the default answer is returned as if it had been chosen.
        int pressed = chosen;
        if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
            return chosen;
        }
        return pressed;
    }

    String clipboardText() override {
        // The text SDL returns is its own allocation and is released with SDL_free after
        // conversion; null gives an empty string.
        char* text = SDL_GetClipboardText();
        String result = text ? platform::text::fromUtf8(text) : String();
        SDL_free(text);
        return result;
    }

    void setClipboardText(const String& text) override {
        SDL_SetClipboardText(platform::text::toUtf8(text).c_str());
    }

    SIZE screenSize() const override {
        // The size of display 0; the starting 1024 by 768 is returned when the call does not fill
        // the rectangle.
        SDL_Rect bounds{0, 0, 1024, 768};
        SDL_GetDisplayBounds(0, &bounds);
        return SIZE{bounds.w, bounds.h};
    }

private:
    // Returns the existing window or creates one hidden, so windowShown() shows it only after the
    // texture is ready. Controls that are not forms, such as hints, get a borderless tooltip
    // window kept off the taskbar.
    Window& windowFor(TWinControl* form) {
        auto found = windows_.find(form);
        if (found != windows_.end()) {
            return found->second;
        }
        Window w;
        const auto* custom = dynamic_cast<TCustomForm*>(form);
        // Only poScreenCenter lets SDL centre the window; every other position uses the form's
        // Left and Top.
        const bool centred = custom && custom->Position() == poScreenCenter;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (custom && custom->BorderStyle() == bsSizeable) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        if (!custom || custom->BorderStyle() == bsNone) {
            flags |= SDL_WINDOW_BORDERLESS;
        }
        if (!custom) {
            flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
        }
        w.window = SDL_CreateWindow(platform::text::toUtf8(form->Caption()).c_str(),
                                    centred ? SDL_WINDOWPOS_CENTERED : form->Left(),
                                    centred ? SDL_WINDOWPOS_CENTERED : form->Top(), form->Width(),
                                    form->Height(), flags);
        if (!w.window) {
            // Failing to create the window throws; renderer or texture creation failures are not
            // checked here.
            throw EOutOfResources(u"Cannot create a window");
        }
        w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
        makeTexture(w, form->Width(), form->Height());
        // std::map keeps element addresses stable, so the returned reference stays valid as other
        // windows are added.
        return windows_.emplace(form, w).first->second;
    }

    // Replaces the window's texture with one of the given size and records that size, which
    // present() and windowChanged() compare against.
    void makeTexture(Window& w, int width, int height) {
        if (w.texture) {
            SDL_DestroyTexture(w.texture);
        }
        // Sizes are kept at least 1, so a form with zero width or height still gets a texture.
        w.width = std::max(width, 1);
        w.height = std::max(height, 1);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, w.width, w.height);
    }

    // Frees in reverse order of creation, texture and renderer before their window, then resets
    // the record so a second call does nothing.
    static void destroy(Window& w) {
        if (w.texture) {
            SDL_DestroyTexture(w.texture);
        }
        if (w.renderer) {
            SDL_DestroyRenderer(w.renderer);
        }
        if (w.window) {
            SDL_DestroyWindow(w.window);
        }
        w = Window{};
    }

    // A linear search by SDL window pointer; events for windows this backend did not make give
    // null, which post() then ignores.
    TWinControl* formOf(Uint32 windowId) {
        SDL_Window* window = SDL_GetWindowFromID(windowId);
        for (auto& [form, w] : windows_) {
            if (w.window == window) {
                return form;
            }
        }
        return nullptr;
    }

    void post(TWinControl* form, UINT message, WPARAM wParam, LPARAM lParam) {
        if (form) {
            PostMessageW(form->Handle(), message, wParam, lParam);
        }
    }

    // Turns waiting SDL events into window messages.
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            translate(e);
        }
    }

    // Maps one SDL event to the message the framework expects; events of other kinds, and mouse
    // buttons other than left, right and middle, are dropped.
    void translate(const SDL_Event& e) {
        switch (e.type) {
        case SDL_MOUSEMOTION:
            post(formOf(e.motion.windowID), WM_MOUSEMOVE, mouseKeys(e.motion.state),
                 point(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // Only a count of exactly 2 is a double click, so a third quick click arrives as a
            // plain button down.
            const bool twice = down && e.button.clicks == 2;
            UINT message = 0;
            switch (e.button.button) {
            case SDL_BUTTON_LEFT:
                message = down ? (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
                break;
            case SDL_BUTTON_RIGHT:
                message = down ? (twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
                break;
            case SDL_BUTTON_MIDDLE:
                message = down ? (twice ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
                break;
            default:
                return;
            }
            // The button's own bit is in the state only while it is down.
            Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
            if (down) {
                buttons |= SDL_BUTTON(e.button.button);
            } else {
                buttons &= ~SDL_BUTTON(e.button.button);
            }
            post(formOf(e.button.windowID), message, mouseKeys(buttons),
                 point(e.button.x, e.button.y));
            break;
        }
        case SDL_MOUSEWHEEL: {
            TWinControl* form = formOf(e.wheel.windowID);
            int x = 0;
            int y = 0;
            // The wheel event carries no position, so the current pointer position is read and
            // turned into screen coordinates, which is what WM_MOUSEWHEEL carries.
            SDL_GetMouseState(&x, &y);
            if (form) {
                const POINT screen = form->ClientToScreen(POINT{x, y});
                // Each SDL wheel step becomes one 120-unit notch in the high word: y = 1 gives
                // 120, y = -2 gives -240, stored as 0xFF10.
                const auto delta = static_cast<WORD>(static_cast<SHORT>(e.wheel.y * 120));
                post(form, WM_MOUSEWHEEL,
                     static_cast<WPARAM>(MAKELONG(static_cast<WORD>(mouseKeys(0)), delta)),
                     point(screen.x, screen.y));
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The stored shift is refreshed before the key is mapped, so even an unmapped key
            // updates what mouseKeys() reports.
            setKeyboardShift(shiftOf(e.key.keysym.mod));
            TWinControl* form = formOf(e.key.windowID);
            const WPARAM key = virtualKey(e.key.keysym.sym);
            if (!key) {
                break;
            }
            // Keys with the left Alt are system keys, as the window system sends them.
            const bool system = e.key.keysym.mod & KMOD_LALT;
            const bool down = e.type == SDL_KEYDOWN;
            post(form,
                 system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP),
                 key, 0);
            if (down && !system) {
                // Characters text input does not deliver: control keys and Ctrl+letter.
                if (key == VK_BACK || key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB) {
                    post(form, WM_CHAR, key, 0);
                } else if ((e.key.keysym.mod & KMOD_CTRL) && key >= 'A' && key <= 'Z') {
                    // Ctrl+letter becomes control codes 1 to 26, so Ctrl+A gives 1 and Ctrl+V
                    // gives 22, the codes TEdit::KeyPress acts on.
                    post(form, WM_CHAR, key - 'A' + 1, 0);
                }
            }
            break;
        }
        case SDL_TEXTINPUT: {
            // Left Alt with a letter is an accelerator, not typing (right Alt types on many
            // layouts).
            if (SDL_GetModState() & KMOD_LALT) {
                break;
            }
            TWinControl* form = formOf(e.text.windowID);
            // Each UTF-16 unit is posted as its own WM_CHAR, so a character outside the BMP
            // arrives as two messages, high surrogate first.
            for (char16_t c : platform::text::fromUtf8(e.text.text)) {
                post(form, WM_CHAR, c, 0);
            }
            break;
        }
        case SDL_WINDOWEVENT: {
            TWinControl* form = formOf(e.window.windowID);
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                post(form, WM_MOUSELEAVE, 0, 0);
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                // Closing is posted as WM_CLOSE, so the form decides whether to close rather than
                // SDL destroying the window.
                post(form, WM_CLOSE, 0, 0);
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && form) {
                // An exposed window is redrawn from the surface as it stands, without asking the
                // form to paint.
                present(form, RECT{0, 0, form->Width(), form->Height()});
            }
            break;
        }
        default:
            break;
        }
    }

    // Keyed by the framework control; each record owns its SDL window, renderer and texture until
    // windowDestroyed() or the destructor.
    std::map<TWinControl*, Window> windows_;
    std::map<SDL_SystemCursor, SDL_Cursor*> cursors_;
    // The input method name of the control that last started text input.
    String imeName_;
};

} // namespace

// Returns null when SDL's video subsystem cannot be started, so callers can choose another
// backend.
std::unique_ptr<Backend> makeSdlBackend() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    return std::make_unique<SdlBackend>();
}

} // namespace vcl
