/*
 * Implements plain, windowed and custom-painted controls over one offscreen surface per top-level
 * window. Invalidation unites areas into the top level's dirty rect and posts one WM_PAINT. That
 * paint redraws the tree into the surface bitmap and hands the changed area to the backend. Mouse
 * and key messages reach the top-level window and are routed to the captured, hovered or focused
 * control, in that control's coordinates. Capture, hover, cursor position and keyboard shift are
 * file-wide state shared by all windows. A TControlCanvas holds the surface's device context until
 * another canvas or a paint step releases it.
 */
#include "platform/vcl/Controls.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/Hints.h"

#include <algorithm>

namespace {

// This control gets mouse input wherever the mouse is until it is released. It is cleared when the
// control is destroyed or removed.
TControl* captured = nullptr;
// The control last sent CM_MOUSEENTER.
TControl* hovered = nullptr;
POINT cursorAt{0, 0}; // screen coordinates
// Shift, Ctrl and Alt as last given to setKeyboardShift; mouse messages take only Alt from it.
TShiftState keyShift = 0;
// The setters check this flag to keep their parent-following flags on during such a copy.
bool followingParent = false; // set while a parent's font or colour is being copied down

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // An empty result becomes all zeros, which emptyRect and unite then treat as nothing.
    if (r.right <= r.left || r.bottom <= r.top) {
        return RECT{0, 0, 0, 0};
    }
    return r;
}

bool emptyRect(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT unite(const RECT& a, const RECT& b) {
    // An empty side is dropped, so uniting into a zeroed rect gives the other rect unchanged.
    if (emptyRect(a)) {
        return b;
    }
    if (emptyRect(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT offset(RECT r, POINT by) {
    return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

// What of a control shows in its window, in window coordinates: its bounds cut by every parent.
RECT visibleRect(const TControl* control) {
    const POINT origin = control->windowOrigin();
    RECT r = offset(control->ClientRect(), origin);
    for (const TWinControl* p = control->Parent(); p; p = p->Parent()) {
        r = intersect(r, offset(p->ClientRect(), p->windowOrigin()));
    }
    return r;
}

// The area is cut to the surface and added to its dirty rect. Only the first area in a cycle posts
// WM_PAINT; paintPosted holds back the others until paintNow clears it. A window without a surface
// ignores the call.
void invalidateArea(TWinControl* top, RECT area) {
    vcl::WindowSurface* s = top ? top->surface() : nullptr;
    if (!s) {
        return;
    }
    area = intersect(area, RECT{0, 0, s->width, s->height});
    if (emptyRect(area)) {
        return;
    }
    s->dirty = unite(s->dirty, area);
    if (!s->paintPosted) {
        s->paintPosted = true;
        PostMessageW(top->Handle(), WM_PAINT, 0, 0);
    }
}

// Gives the window's context the origin and clip of a control (cut to the area being painted).
void applyContext(vcl::WindowSurface* s, TControl* control) {
    // The clip is set in window coordinates with the origin at 0,0. The origin then moves to the
    // control, so it draws in its own client coordinates.
    RECT clip = visibleRect(control);
    if (s->painting) {
        clip = intersect(clip, s->paintClip);
    }
    SelectClipRgn(s->dc, nullptr);
    SetViewportOrgEx(s->dc, 0, 0, nullptr);
    IntersectClipRect(s->dc, clip.left, clip.top, clip.right, clip.bottom);
    const POINT origin = control->windowOrigin();
    SetViewportOrgEx(s->dc, origin.x, origin.y, nullptr);
    SetBrushOrgEx(s->dc, origin.x, origin.y, nullptr);
}

// Detaches the canvas that set the context up last. The next canvas to draw goes through takeOver
// and applies its own origin and clip.
void releaseOwner(vcl::WindowSurface* s) {
    if (s->owner) {
        TCanvas* owner = s->owner;
        s->owner = nullptr;
        owner->deselect();
    }
}

// Mouse key flags carry no Alt, so Alt comes from the keyboard state and the rest from the MK_
// bits. MK_SHIFT with MK_LBUTTON gives ssShift and ssLeft.
TShiftState mouseShift(WPARAM keys) {
    TShiftState shift = keyShift & ssAlt;
    if (keys & MK_SHIFT) {
        shift |= ssShift;
    }
    if (keys & MK_CONTROL) {
        shift |= ssCtrl;
    }
    if (keys & MK_LBUTTON) {
        shift |= ssLeft;
    }
    if (keys & MK_RBUTTON) {
        shift |= ssRight;
    }
    if (keys & MK_MBUTTON) {
        shift |= ssMiddle;
    }
    return shift;
}

POINT pointOf(LPARAM l) {
    // Coordinates are signed 16-bit, so a point left of or above the window arrives negative: a
    // low word of 0xFFFF gives x = -1.
    return POINT{static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(l))),
                 static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(l)))};
}

LPARAM lparamOf(POINT p) {
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

bool isMouseMessage(UINT m) {
    // This relies on the mouse message numbers running without gaps from WM_MOUSEMOVE to
    // WM_MBUTTONDBLCLK.
    return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK;
}

void setHover(TControl* control) {
    if (control == hovered) {
        return;
    }
    // The old control hears leave before the new one hears enter, and the cursor then follows the
    // new control.
    TControl* old = hovered;
    hovered = control;
    if (old) {
        old->Perform(CM_MOUSELEAVE);
    }
    if (control) {
        control->Perform(CM_MOUSEENTER);
    }
    vcl::refreshCursor();
}

bool isAltKey(WPARAM key) {
    // Only digits and capital letters, as virtual-key codes, count as accelerator keys.
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
}

} // namespace

namespace vcl {

TShiftState keyboardShift() {
    return keyShift;
}

void setKeyboardShift(TShiftState shift) {
    keyShift = shift;
}

POINT cursorPos() {
    return cursorAt;
}

void refreshCursor() {
    // The cursor is the control's own, or the nearest parent's that sets one.
    TCursor cursor = crDefault;
    for (const TControl* c = hovered; c && cursor == crDefault; c = c->Parent()) {
        cursor = c->Cursor();
    }
    // With nothing hovered, the default cursor is sent.
    backend().cursorChanged(cursor);
}

void updateTextInput(TWinControl* window) {
    WindowSurface* s = window->surface();
    TWinControl* focus = s ? s->focus : nullptr;
    // Text input runs only while the focused control asks for characters through WM_GETDLGCODE;
    // otherwise it is stopped.
    const bool typing = focus && (focus->Perform(WM_GETDLGCODE) & DLGC_WANTCHARS);
    backend().textInput(typing ? focus : nullptr);
}

TControl* captureControl() {
    return captured;
}

void setCaptureControl(TControl* control) {
    captured = control;
}

// Walks down from the window, taking at each level the topmost child at the point, disabled or
// windowed ones included. The point shifts into each child's coordinates, and local receives it
// relative to the control found. A child at 10,10 hit at 15,12 gives local 5,2.
TControl* controlAt(TWinControl* window, POINT p, POINT* local) {
    TControl* found = window;
    POINT at = p;
    for (;;) {
        auto* w = dynamic_cast<TWinControl*>(found);
        if (!w) {
            break;
        }
        TControl* child = w->ControlAtPos(at, true, true);
        if (!child) {
            break;
        }
        at.x -= child->Left();
        at.y -= child->Top();
        found = child;
    }
    if (local) {
        *local = at;
    }
    return found;
}

void routeMouse(TWinControl* window, TMessage& message) {
    // Leaving hides hints at once and drops hover unless a control holds the capture. Other
    // messages first record the screen position and let a drag take them. The target is then the
    // captured control if it is in this window, else the enabled control under the point.
    if (message.Msg == WM_MOUSELEAVE) {
        hints::hide(false);
        if (!captured) {
            setHover(nullptr);
        }
        return;
    }
    const POINT p = pointOf(message.LParam);
    cursorAt = window->ClientToScreen(p);
    TControl* under = controlAt(window, p);
    if (dragMouse(window, message.Msg, message.WParam, p)) {
        return;
    }
    if (message.Msg == WM_MOUSEMOVE) {
        hints::mouseOver(under);
    } else {
        hints::hide(true);
    }
    // Input goes past disabled controls to the nearest enabled parent.
    while (under && !under->enabledWithParents()) {
        under = under->Parent();
    }
    // During capture, only moves change hover, and hover rests on the captured control only while
    // the mouse is over it. Presses elsewhere leave hover alone.
    if (message.Msg == WM_MOUSEMOVE || !captured) {
        setHover(captured ? (under == captured ? captured : nullptr) : under);
    }
    TControl* target = captured && captured->topLevel() == window ? captured : under;
    if (!target) {
        return;
    }
    const POINT origin = target->windowOrigin();
    // The point is moved into target coordinates, so a captured control also gets positions
    // outside itself, which may be negative.
    TMessage local{message.Msg, message.WParam, lparamOf(POINT{p.x - origin.x, p.y - origin.y}), 0};
    target->WindowProc(local);
    message.Result = local.Result;
}

void setFocus(TWinControl* window, TWinControl* control) {
    WindowSurface* s = window->surface();
    if (!s || s->focus == control) {
        return;
    }
    TWinControl* old = s->focus;
    // The focus is set before the old control hears WM_KILLFOCUS, so Focused is already false in
    // its exit handler.
    s->focus = control;
    if (old) {
        old->Perform(WM_KILLFOCUS, 0, 0);
    }
    // An exit handler may have moved the focus elsewhere already.
    if (control && s->focus == control) {
        control->Perform(WM_SETFOCUS, 0, 0);
    }
    updateTextInput(window);
}

void clearFocus(TWinControl* window, TWinControl* leaving) {
    WindowSurface* s = window->surface();
    if (!s || !s->focus) {
        return;
    }
    // Focus is cleared only when it rests on leaving or on a control inside it.
    for (TControl* c = s->focus; c; c = c->Parent()) {
        if (c == leaving) {
            // The window keeps no focused control rather than one being taken away.
            s->focus = nullptr;
            updateTextInput(window);
            return;
        }
    }
}

LRESULT routeKey(TWinControl* window, TMessage& message) {
    // Keys go to the focused control, or to the window when none has focus. That control's
    // WM_GETDLGCODE answer decides whether Tab, Return and Escape stay with it or go to the
    // dialog.
    WindowSurface* s = window->surface();
    TWinControl* target = s && s->focus ? s->focus : window;
    const LRESULT wanted = target->Perform(WM_GETDLGCODE, message.WParam, 0);
    const WPARAM key = message.WParam;
    if (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN) {
        hints::hide(true);
        if (key == VK_ESCAPE && cancelDrag()) {
            return 0;
        }
    }
    // Alt with a letter or digit is an accelerator: the control whose caption marks it acts.
    if (message.Msg == WM_SYSKEYDOWN && isAltKey(key) && window->Perform(CM_DIALOGCHAR, key, 0)) {
        return 0;
    }
    if (message.Msg == WM_KEYDOWN) {
        // Tab moves to the next tab stop and Shift+Tab to the previous one. The WM_CHAR that
        // follows the Tab is swallowed below, so the control never types it.
        if (key == VK_TAB && !(wanted & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
            if (keyShift & ssCtrl) {
                // Ctrl+Tab belongs to the dialog: a page control holding the focus turns pages.
                window->Perform(CM_DIALOGKEY, key, 0);
            } else {
                window->SelectNext(s ? s->focus : nullptr, !(keyShift & ssShift), true);
            }
            return 0;
        }
        if ((key == VK_RETURN || key == VK_ESCAPE) && !(wanted & DLGC_WANTALLKEYS)) {
            // The control sees the key first; one it leaves alone goes to the dialog's buttons.
            if (target->Perform(WM_KEYDOWN, message.WParam, message.LParam) == 0) {
                window->Perform(CM_DIALOGKEY, key, 0);
            }
            return 0;
        }
    }
    if (message.Msg == WM_CHAR && message.WParam == VK_TAB &&
        !(wanted & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
        return 0;
    }
    return target->Perform(message.Msg, message.WParam, message.LParam);
}

} // namespace vcl

TControlCanvas::~TControlCanvas() {
    TWinControl* top = control_->topLevel();
    vcl::WindowSurface* s = top ? top->surface() : nullptr;
    // Giving up the context when this canvas still holds it leaves the surface with no pointer to
    // a destroyed canvas.
    if (s && s->owner == this) {
        releaseOwner(s);
    }
    SetHandle(nullptr);
}

// The canvases of all controls in one top-level window draw on that window's single surface
// context.
void TControlCanvas::CreateHandle() {
    TWinControl* top = control_->topLevel();
    if (top) {
        top->ensureSurface();
        SetHandle(top->surface()->dc);
    }
}

// Before drawing, a canvas takes the shared context. The previous holder is released and the
// origin and clip are set for this control. Drawing outside a paint is recorded in drawn.
void TControlCanvas::takeOver() {
    TWinControl* top = control_->topLevel();
    vcl::WindowSurface* s = top ? top->surface() : nullptr;
    if (!s || s->owner == this) {
        return;
    }
    releaseOwner(s);
    applyContext(s, control_);
    s->owner = this;
    if (!s->painting) {
        // Drawing outside a paint cycle reaches the screen at the next present.
        s->drawn = unite(s->drawn, visibleRect(control_));
        if (!s->paintPosted) {
            s->paintPosted = true;
            PostMessageW(top->Handle(), WM_PAINT, 0, 0);
        }
    }
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // A font change that is not copied from the parent turns off parent-font following.
    font_.OnChange = [this](TObject*) {
        if (!followingParent) {
            parentFont_ = false;
        }
        FontChanged();
    };
}

TControl::~TControl() {
    // Drag and hint references, capture and hover are all dropped before the control leaves its
    // parent.
    vcl::forgetDrag(this);
    vcl::hints::forget(this);
    if (captured == this) {
        captured = nullptr;
    }
    if (hovered == this) {
        hovered = nullptr;
    }
    if (parent_) {
        parent_->RemoveControl(this);
    }
}

void TControl::Notification(TComponent* component, bool removing) {
    TComponent::Notification(component, removing);
    if (removing && component == popupMenu_) {
        popupMenu_ = nullptr;
    }
}

void TControl::SetPopupMenu(TComponent* menu) {
    popupMenu_ = menu;
    if (menu) {
        // The link means the menu's destruction calls Notification here, which clears the pointer.
        menu->FreeNotification(this);
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes become zero. Both the old and the new area are invalidated. A top-level
    // window with a surface resizes it and tells the backend. Windowed controls get WM_SIZE, which
    // realigns their children, while graphic ones get Resize. An aligned control also makes its
    // parent realign.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    const bool resized = width != width_ || height != height_;
    InvalidateControl();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    InvalidateControl();
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        if (!w->Parent() && w->surface_) {
            w->ensureSurface();
            vcl::backend().windowChanged(w);
        }
        if (resized) {
            w->Perform(WM_SIZE, 0, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
        }
    } else if (resized) {
        Resize();
    }
    if (parent_ && align_ != alNone) {
        parent_->Realign();
    }
}

void TControl::SetClientWidth(int v) {
    // Width minus client width is the part outside the client area, which stays as it is.
    SetWidth(width_ - ClientWidth() + v);
}

void TControl::SetClientHeight(int v) {
    SetHeight(height_ - ClientHeight() + v);
}

POINT TControl::windowOrigin() const {
    POINT p{0, 0};
    // Sums the positions up to, but not including, the top level, whose own left and top are
    // screen coordinates. A top-level window's origin is 0,0.
    for (const TControl* c = this; c->parent_; c = c->parent_) {
        p.x += c->left_;
        p.y += c->top_;
    }
    return p;
}

POINT TControl::ClientOrigin() const {
    // Adds the top level's screen position: a child at 10,20 in a window at 100,50 has its client
    // origin at 110,70.
    POINT p = windowOrigin();
    if (const TWinControl* top = topLevel()) {
        p.x += top->left_;
        p.y += top->top_;
    }
    return p;
}

POINT TControl::ClientToScreen(POINT p) const {
    const POINT o = ClientOrigin();
    return POINT{p.x + o.x, p.y + o.y};
}

POINT TControl::ScreenToClient(POINT p) const {
    const POINT o = ClientOrigin();
    return POINT{p.x - o.x, p.y - o.y};
}

TWinControl* TControl::topLevel() const {
    const TControl* c = this;
    while (c->parent_) {
        c = c->parent_;
    }
    // Null when the root of the chain is not a windowed control.
    return dynamic_cast<TWinControl*>(const_cast<TControl*>(c));
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    if (parent == this) {
        throw EInvalidOperation(u"A control cannot have itself as its parent");
    }
    if (parent_) {
        parent_->RemoveControl(this);
    }
    if (parent) {
        parent->InsertControl(this);
    }
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    VisibleChanging();
    // Invalidating before hiding and after showing repaints the area the control covered or now
    // covers. InvalidateControl does nothing while the control is not Showing.
    if (!visible) {
        InvalidateControl();
    }
    visible_ = visible;
    if (visible) {
        InvalidateControl();
    }
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
    if (parent_ && align_ != alNone) {
        parent_->Realign();
    }
}

bool TControl::Showing() const {
    // True only when visible all the way up the chain, so a control in a hidden window is not
    // Showing.
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->visible_) {
            return false;
        }
    }
    return true;
}

bool TControl::enabledWithParents() const {
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->enabled_) {
            return false;
        }
    }
    return true;
}

bool TControl::ShowHint() const {
    // With parentShowHint_ set and a parent present, the parent's answer is used, recursively up
    // the chain.
    return parentShowHint_ && parent_ ? parent_->ShowHint() : showHint_;
}

void TControl::SetShowHint(bool v) {
    showHint_ = v;
    parentShowHint_ = false;
}

void TControl::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        EnabledChanged();
    }
}

void TControl::EnabledChanged() {
    Perform(CM_ENABLEDCHANGED);
    Invalidate();
}

void TControl::SetAlign(TAlign align) {
    if (align != align_) {
        align_ = align;
        if (parent_) {
            parent_->Realign();
        }
    }
}

void TControl::SetColor(TColor color) {
    // A control following its parent's colour still goes through here when given the same colour,
    // so a direct set always clears parentColor_.
    if (color != color_ || parentColor_) {
        color_ = color;
        if (!followingParent) {
            parentColor_ = false;
        }
        ColorChanged();
    }
}

void TControl::ColorChanged() {
    Perform(CM_COLORCHANGED);
    Invalidate();
}

void TControl::SetParentColor(bool v) {
    parentColor_ = v;
    if (v && parent_) {
        followingParent = true;
        SetColor(parent_->Color());
        followingParent = false;
        parentColor_ = true;
    }
}

void TControl::FontChanged() {
    Perform(CM_FONTCHANGED);
    Invalidate();
}

void TControl::SetParentFont(bool v) {
    parentFont_ = v;
    if (v && parent_) {
        followingParent = true;
        font_.Assign(parent_->Font());
        followingParent = false;
    }
}

void TControl::SetCtl3D(bool v) {
    if (v != ctl3D_) {
        ctl3D_ = v;
        if (!followingParent) {
            parentCtl3D_ = false;
        }
        Perform(CM_CTL3DCHANGED);
        if (auto* w = dynamic_cast<TWinControl*>(this)) {
            for (int i = 0; i < w->ControlCount(); ++i) {
                w->Controls(i)->Perform(CM_PARENTCTL3DCHANGED);
            }
        }
    }
}

void TControl::SetParentCtl3D(bool v) {
    parentCtl3D_ = v;
    if (v && parent_) {
        followingParent = true;
        SetCtl3D(parent_->Ctl3D());
        followingParent = false;
    }
}

void TControl::SetCursor(TCursor cursor) {
    if (cursor != cursor_) {
        cursor_ = cursor;
        Perform(CM_CURSORCHANGED);
    }
}

void TControl::SetText(const String& text) {
    if (text != text_) {
        text_ = text;
        // TextChanged runs before CM_TEXTCHANGED is sent.
        TextChanged();
        Perform(CM_TEXTCHANGED);
        Invalidate();
    }
}

bool TControl::MouseCapture() const {
    return captured == this;
}

void TControl::SetMouseCapture(bool capture) {
    if (capture) {
        captured = this;
    } else if (captured == this) {
        captured = nullptr;
    }
}

LRESULT TControl::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
    TMessage m{message, wParam, lParam, 0};
    // The message goes through WindowProc rather than straight to Dispatch.
    WindowProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) {
    Dispatch(message);
}

void TControl::mouseButton(TMessage& message, TMouseButton button, bool down, bool twice) {
    const POINT p = pointOf(message.LParam);
    TShiftState shift = mouseShift(message.WParam);
    // On a press, capture and click arming follow the control style. A double press fires DblClick
    // before MouseDown and starts no automatic drag. On a release, capture ends once no button is
    // held. DoClick fires only for a left release inside the client area after an armed left
    // press.
    if (down) {
        if (controlStyle_ & csCaptureMouse) {
            SetMouseCapture(true);
        }
        if (button == mbLeft && (controlStyle_ & csClickEvents)) {
            clickArmed_ = true;
        }
        if (twice && (controlStyle_ & csDoubleClicks)) {
            shift |= ssDouble;
            DblClick();
        }
        MouseDown(button, shift, p.x, p.y);
        if (button == mbLeft && dragMode_ == dmAutomatic && !twice) {
            BeginDrag(false);
        }
        return;
    }
    if (!(message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
        SetMouseCapture(false);
    }
    const bool armed = clickArmed_ && button == mbLeft;
    if (button == mbLeft) {
        clickArmed_ = false;
    }
    const RECT r = ClientRect();
    if (armed && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
        DoClick();
    }
    MouseUp(button, shift, p.x, p.y);
}

void TControl::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        mouseButton(message, mbLeft, true, message.Msg == WM_LBUTTONDBLCLK);
        return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        mouseButton(message, mbRight, true, message.Msg == WM_RBUTTONDBLCLK);
        return;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        mouseButton(message, mbMiddle, true, message.Msg == WM_MBUTTONDBLCLK);
        return;
    case WM_LBUTTONUP:
        mouseButton(message, mbLeft, false, false);
        return;
    case WM_RBUTTONUP:
        mouseButton(message, mbRight, false, false);
        return;
    case WM_MBUTTONUP:
        mouseButton(message, mbMiddle, false, false);
        return;
    case WM_MOUSEMOVE: {
        const POINT p = pointOf(message.LParam);
        MouseMove(mouseShift(message.WParam), p.x, p.y);
        return;
    }
    case WM_MOUSEWHEEL: {
        // The delta is the signed high word. A control that leaves the wheel unhandled passes it
        // to its parent, so the nearest handler up the chain takes it.
        const int delta = static_cast<SHORT>(HIWORD(message.WParam));
        if (DoMouseWheel(mouseShift(LOWORD(message.WParam)), delta, pointOf(message.LParam))) {
            message.Result = 1;
        } else if (parent_) {
            message.Result = parent_->Perform(WM_MOUSEWHEEL, message.WParam, message.LParam);
        }
        return;
    }
    case CM_MOUSEENTER:
        if (OnMouseEnter) {
            OnMouseEnter(this);
        }
        return;
    case CM_MOUSELEAVE:
        if (OnMouseLeave) {
            OnMouseLeave(this);
        }
        return;
    case CM_PARENTFONTCHANGED:
        if (parentFont_ && parent_) {
            // Copying under followingParent keeps parentFont_ on.
            followingParent = true;
            font_.Assign(parent_->Font());
            followingParent = false;
        }
        return;
    case CM_PARENTCTL3DCHANGED:
        if (parentCtl3D_ && parent_) {
            SetParentCtl3D(true);
        }
        return;
    case CM_CTL3DCHANGED:
        Invalidate();
        return;
    case CM_CANCELMODE:
        clickArmed_ = false;
        SetMouseCapture(false);
        return;
    case CM_PARENTCOLORCHANGED:
        if (parentColor_ && parent_) {
            followingParent = true;
            SetColor(parent_->Color());
            followingParent = false;
        }
        return;
    default:
        TComponent::Dispatch(message);
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) {
        OnMouseDown(this, button, shift, x, y);
    }
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) {
        OnMouseMove(this, shift, x, y);
    }
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) {
        OnMouseUp(this, button, shift, x, y);
    }
}

void TControl::DoClick() {
    if (OnClick) {
        OnClick(this);
    }
}

void TControl::DblClick() {
    if (OnDblClick) {
        OnDblClick(this);
    }
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
    bool handled = false;
    // OnMouseWheel gets the first chance. Only when it leaves handled false does the up or down
    // event run, chosen by the delta's sign, where negative means down.
    if (OnMouseWheel) {
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    }
    if (!handled) {
        auto& updown = wheelDelta < 0 ? OnMouseWheelDown : OnMouseWheelUp;
        if (updown) {
            updown(this, shift, mousePos, handled);
        }
    }
    return handled;
}

void TControl::Resize() {
    if (OnResize) {
        OnResize(this);
    }
}

void TControl::InvalidateControl() {
    // Hidden controls, and those whose window has no surface, add nothing.
    if (!Showing()) {
        return;
    }
    invalidateArea(topLevel(), visibleRect(this));
}

void TControl::Invalidate() {
    InvalidateControl();
}

void TControl::Update() {
    // Walks up to the first windowed ancestor, which paints any pending area now.
    if (parent_) {
        parent_->Update();
    }
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::BringToFront() {
    if (parent_) {
        // Front means last in the parent's list, so the control is found first by ControlAtPos.
        auto& list = parent_->controls_;
        std::erase(list, this);
        list.push_back(this);
        Invalidate();
    }
}

void TControl::SendToBack() {
    if (parent_) {
        auto& list = parent_->controls_;
        std::erase(list, this);
        list.insert(list.begin(), this);
        Invalidate();
    }
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(this) {}

TGraphicControl::~TGraphicControl() = default;

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Children go with their parent, last first.
    while (!controls_.empty()) {
        TControl* child = controls_.back();
        RemoveControl(child);
        delete child;
    }
    if (TWinControl* top = topLevel()) {
        // For a child, the top level's context is released, since a canvas of this control may
        // hold it.
        if (vcl::WindowSurface* s = top->surface(); s && s != surface_.get()) {
            if (s->owner) {
                releaseOwner(s);
            }
        }
        vcl::clearFocus(top, this);
    }
    if (surface_) {
        vcl::backend().windowDestroyed(this);
        releaseOwner(surface_.get());
        SelectObject(surface_->dc, surface_->oldBitmap);
        DeleteDC(surface_->dc);
        DeleteObject(surface_->bitmap);
    }
    if (handle_) {
        DestroyWindow(handle_);
    }
}

HWND TWinControl::Handle() {
    if (!handle_) {
        CreateWnd();
    }
    return handle_;
}

void TWinControl::CreateWnd() {
    // Top-level windows route messages through topLevelProcedure; children go straight to
    // WindowProc.
    handle_ = platform::messages::createWindow([this](HWND, UINT m, WPARAM w, LPARAM l) {
        if (!Parent()) {
            return topLevelProcedure(m, w, l);
        }
        TMessage message{m, w, l, 0};
        WindowProc(message);
        return message.Result;
    });
}

void TWinControl::DestroyWnd() {
    if (handle_) {
        DestroyWindow(handle_);
        handle_ = nullptr;
    }
}

void TWinControl::ensureSurface() {
    // Only top-level windows have a surface. The bitmap is rebuilt only when the size changes, at
    // least 1 by 1, top-down (negative height) and 32-bit. The first swap keeps the context's
    // original bitmap to put back at destruction; later swaps delete the previous bitmap. The
    // whole new bitmap is then invalidated.
    if (Parent()) {
        return;
    }
    if (!surface_) {
        surface_ = std::make_unique<vcl::WindowSurface>();
        surface_->dc = CreateCompatibleDC(nullptr);
    }
    vcl::WindowSurface& s = *surface_;
    const int w = std::max(Width(), 1);
    const int h = std::max(Height(), 1);
    if (s.bitmap && s.width == w && s.height == h) {
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP fresh = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!fresh) {
        throw EOutOfResources(u"Out of system resources");
    }
    releaseOwner(&s);
    HGDIOBJ previous = SelectObject(s.dc, fresh);
    if (!s.oldBitmap) {
        s.oldBitmap = previous;
    } else {
        DeleteObject(s.bitmap);
    }
    s.bitmap = fresh;
    s.width = w;
    s.height = h;
    invalidateArea(this, RECT{0, 0, w, h});
}

void TWinControl::InsertControl(TControl* control) {
    // A control taken from another parent leaves it first. Parent font, colour and Ctl3D are
    // copied in on insertion, and an aligned child makes this control realign.
    if (control->parent_) {
        control->parent_->RemoveControl(control);
    }
    // Windowed controls stay above graphic ones, as child windows cover their parent's face.
    if (dynamic_cast<TWinControl*>(control)) {
        controls_.push_back(control);
    } else {
        auto firstWindowed = std::find_if(controls_.begin(), controls_.end(), [](TControl* c) {
            return dynamic_cast<TWinControl*>(c) != nullptr;
        });
        controls_.insert(firstWindowed, control);
    }
    control->parent_ = this;
    if (control->parentFont_) {
        followingParent = true;
        control->font_.Assign(&font_);
        followingParent = false;
    }
    if (control->parentColor_) {
        control->SetParentColor(true);
    }
    if (control->parentCtl3D_) {
        control->SetParentCtl3D(true);
    }
    if (control->align_ != alNone) {
        Realign();
    }
    control->InvalidateControl();
}

void TWinControl::RemoveControl(TControl* control) {
    // Before unlinking, the shared context, any focus inside the control, the capture and the
    // hover are all released.
    if (control->parent_ != this) {
        return;
    }
    control->InvalidateControl();
    if (TWinControl* top = topLevel()) {
        if (vcl::WindowSurface* s = top->surface(); s && s->owner) {
            releaseOwner(s);
        }
        if (auto* w = dynamic_cast<TWinControl*>(control)) {
            vcl::clearFocus(top, w);
        }
    }
    if (captured == control) {
        captured = nullptr;
    }
    if (hovered == control) {
        hovered = nullptr;
    }
    std::erase(controls_, control);
    control->parent_ = nullptr;
    if (control->align_ != alNone) {
        Realign();
    }
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls) const {
    // Searched from the end, so the topmost child wins. allowDisabled and allowWinControls widen
    // the search.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (!allowWinControls && dynamic_cast<TWinControl*>(c)) {
            continue;
        }
        if (!c->Visible() || (!allowDisabled && !c->Enabled())) {
            continue;
        }
        const RECT r = c->BoundsRect();
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            return c;
        }
    }
    return nullptr;
}

int TWinControl::TabOrder() const {
    // The index among windowed siblings, or -1 without a parent.
    if (!Parent()) {
        return -1;
    }
    std::vector<TWinControl*> list;
    for (TControl* c : Parent()->controls_) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            list.push_back(w);
        }
    }
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetImeName(const String& name) {
    if (name != imeName_) {
        imeName_ = name;
        if (Focused()) {
            vcl::updateTextInput(topLevel());
        }
    }
}

void TWinControl::SetTabOrder(int order) {
    // An order beyond the last windowed sibling puts the control at the end. With windowed
    // siblings A and B, order 0 inserts before A, order 1 before B, and order 5 after B.
    if (!Parent()) {
        return;
    }
    auto& list = Parent()->controls_;
    std::erase(list, static_cast<TControl*>(this));
    // Tab order is the order of the windowed children, which follow the graphic ones.
    auto it = std::find_if(list.begin(), list.end(),
                           [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
    for (int i = 0; i < order && it != list.end(); ++i) {
        it = std::find_if(std::next(it), list.end(),
                          [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
    }
    list.insert(it, this);
}

bool TWinControl::Focused() const {
    TWinControl* top = topLevel();
    return top && top->surface() && top->surface()->focus == this;
}

bool TWinControl::holdsFocus() const {
    // True when the focus is on this control or on any control inside it.
    const TWinControl* top = topLevel();
    for (const TControl* c = top && top->surface() ? top->surface()->focus : nullptr; c;
         c = c->Parent()) {
        if (c == this) {
            return true;
        }
    }
    return false;
}

bool TWinControl::CanFocus() const {
    // Visible and Enabled all the way up the chain, the top level included.
    for (const TControl* c = this; c; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) {
            return false;
        }
    }
    return true;
}

void TWinControl::SetFocus() {
    // Throws EInvalidOperation when the control cannot take the focus or has no windowed top
    // level.
    TWinControl* top = topLevel();
    if (!CanFocus() || !top) {
        throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
    }
    top->ensureSurface();
    vcl::setFocus(top, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    // Depth first: each windowed child comes before its own windowed children, in list order.
    for (TControl* c : controls_) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            list.push_back(w);
            w->GetTabOrderList(list);
        }
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward,
                                          bool checkTabStop) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) {
        return nullptr;
    }
    const auto n = static_cast<std::ptrdiff_t>(list.size());
    std::ptrdiff_t start = std::find(list.begin(), list.end(), current) - list.begin();
    if (start == n) {
        start = goForward ? n - 1 : 0;
    }
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        const std::ptrdiff_t i = ((start + (goForward ? step : -step)) % n + n) % n;
        TWinControl* w = list[static_cast<std::size_t>(i)];
        if (w->CanFocus() && (!checkTabStop || w->TabStop())) {
            return w;
        }
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop)) {
        next->SetFocus();
    }
}

void TWinControl::Invalidate() {
    InvalidateControl();
}

void TWinControl::Update() {
    // Paints the pending area now instead of waiting for the posted WM_PAINT; nothing happens when
    // none is pending.
    TWinControl* top = topLevel();
    vcl::WindowSurface* s = top ? top->surface() : nullptr;
    if (s && s->paintPosted) {
        top->paintNow(s->dirty);
    }
}

void TWinControl::paintNow(RECT area) {
    // Only area is repainted, but what canvases drew between paints is presented with it. The
    // pending state is cleared first, so an invalidation made during painting posts a new
    // WM_PAINT.
    vcl::WindowSurface* s = surface();
    if (!s) {
        return;
    }
    const RECT shown = unite(unite(s->dirty, s->drawn), area);
    s->dirty = RECT{0, 0, 0, 0};
    s->drawn = RECT{0, 0, 0, 0};
    s->paintPosted = false;
    releaseOwner(s);
    if (!emptyRect(area)) {
        s->painting = true;
        s->paintClip = area;
        paintTree(area);
        releaseOwner(s);
        s->painting = false;
    }
    SelectClipRgn(s->dc, nullptr);
    SetViewportOrgEx(s->dc, 0, 0, nullptr);
    if (!emptyRect(shown) && Visible()) {
        vcl::backend().present(this, shown);
    }
}

void TWinControl::paintTree(const RECT& area) {
    // Paints the background unless the control is csOpaque, then PaintWindow, then visible graphic
    // children in list order, then windowed children recursively, so windowed children cover
    // graphic ones. Each step gets its own clip, and paintClip is restored for the caller.
    if (!Visible()) {
        return;
    }
    TWinControl* top = topLevel();
    vcl::WindowSurface* s = top->surface();
    const RECT mine = intersect(visibleRect(this), area);
    if (emptyRect(mine)) {
        return;
    }
    const RECT saved = s->paintClip;
    s->paintClip = mine;
    releaseOwner(s);
    applyContext(s, this);
    // The background is erased first unless the control covers all of itself.
    if (!(ControlStyle() & csOpaque)) {
        HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
        const RECT r = ClientRect();
        ::FillRect(s->dc, &r, brush);
        DeleteObject(brush);
    }
    PaintWindow(s->dc);
    for (TControl* c : controls_) {
        if (dynamic_cast<TWinControl*>(c) || !c->Visible()) {
            continue;
        }
        const RECT r = intersect(visibleRect(c), mine);
        if (emptyRect(r)) {
            continue;
        }
        s->paintClip = r;
        releaseOwner(s);
        static_cast<TGraphicControl*>(c)->Paint();
    }
    s->paintClip = mine;
    for (TControl* c : controls_) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            w->paintTree(mine);
        }
    }
    releaseOwner(s);
    s->paintClip = saved;
}

void TWinControl::PaintWindow(HDC) {}

LRESULT TWinControl::topLevelProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
    // Mouse messages go to routeMouse and keys to routeKey. WM_PAINT paints only when a paint is
    // pending. The wheel's point is in screen coordinates, so the window position is taken off
    // before the hit test.
    TMessage m{message, wParam, lParam, 0};
    if (isMouseMessage(message) || message == WM_MOUSELEAVE) {
        vcl::routeMouse(this, m);
        return m.Result;
    }
    switch (message) {
    case WM_PAINT:
        if (surface_ && surface_->paintPosted) {
            paintNow(surface_->dirty);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        const POINT screen = pointOf(lParam);
        const POINT at{screen.x - Left(), screen.y - Top()};
        TControl* target = vcl::controlAt(this, at);
        while (target && !target->enabledWithParents()) {
            target = target->Parent();
        }
        return target ? target->Perform(message, wParam, lParam) : 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
        return vcl::routeKey(this, m);
    default:
        WindowProc(m);
        return m.Result;
    }
}

void TWinControl::WndProc(TMessage& message) {
    if (message.Msg >= WM_LBUTTONDOWN && message.Msg <= WM_MBUTTONDBLCLK) {
        // A press on a focusable window takes the focus, as the window system does.
        if (message.Msg != WM_LBUTTONUP && message.Msg != WM_RBUTTONUP &&
            message.Msg != WM_MBUTTONUP && TabStop() && CanFocus() && !Focused()) {
            SetFocus();
        }
    }
    TControl::WndProc(message);
}

void TWinControl::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_SIZE:
        Realign();
        Resize();
        return;
    case WM_GETDLGCODE:
        message.Result = 0;
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        WORD key = static_cast<WORD>(message.WParam);
        KeyDown(key, keyShift);
        // The result is 1 when a handler zeroed the key, which routeKey takes as the key being
        // used.
        message.Result = key == 0;
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD key = static_cast<WORD>(message.WParam);
        KeyUp(key, keyShift);
        return;
    }
    case WM_CHAR: {
        WCHAR key = static_cast<WCHAR>(message.WParam);
        KeyPress(key);
        message.Result = key == 0;
        return;
    }
    case WM_SETFOCUS:
        DoEnter();
        Invalidate();
        return;
    case WM_KILLFOCUS:
        DoExit();
        Invalidate();
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        // Walks a copy, since a child's handler may change the list. The first visible, enabled
        // child that answers nonzero takes the message.
        for (TControl* c : std::vector<TControl*>(controls_)) {
            if (c->Visible() && c->Enabled()) {
                message.Result = c->Perform(message.Msg, message.WParam, message.LParam);
                if (message.Result) {
                    return;
                }
            }
        }
        return;
    default:
        TControl::Dispatch(message);
    }
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
    }
}

void TWinControl::KeyPress(WCHAR& key) {
    if (OnKeyPress) {
        OnKeyPress(this, key);
    }
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) {
        OnKeyUp(this, key, shift);
    }
}

void TWinControl::DoEnter() {
    if (OnEnter) {
        OnEnter(this);
    }
}

void TWinControl::DoExit() {
    if (OnExit) {
        OnExit(this);
    }
}

void TWinControl::Realign() {
    // realigning_ stops re-entry, since SetBounds on an aligned child calls Realign again.
    if (realigning_) {
        return;
    }
    realigning_ = true;
    RECT r = ClientRect();
    AlignControls(nullptr, r);
    realigning_ = false;
}

void TWinControl::AlignControls(TControl*, RECT& rect) {
    // Carves the rect in passes: top controls, then bottom, left and right, and client controls
    // fill what remains. In a 200 by 100 client, a 20-high top control and a 30-wide left control
    // leave the left one at 0,20 sized 30 by 80, and a client control at 30,20 sized 170 by 80.
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : controls_) {
            if (c->align_ != pass || !c->Visible()) {
                continue;
            }
            const int w = c->Width();
            const int h = c->Height();
            switch (pass) {
            case alTop:
                c->SetBounds(rect.left, rect.top, rect.right - rect.left, h);
                rect.top += h;
                break;
            case alBottom:
                c->SetBounds(rect.left, rect.bottom - h, rect.right - rect.left, h);
                rect.bottom -= h;
                break;
            case alLeft:
                c->SetBounds(rect.left, rect.top, w, rect.bottom - rect.top);
                rect.left += w;
                break;
            case alRight:
                c->SetBounds(rect.right - w, rect.top, w, rect.bottom - rect.top);
                rect.right -= w;
                break;
            default:
                c->SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
                break;
            }
        }
    }
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    // Children that follow the parent font copy it when they get this message.
    for (TControl* c : controls_) {
        c->Perform(CM_PARENTFONTCHANGED);
    }
}

void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (TControl* c : controls_) {
        c->Perform(CM_PARENTCOLORCHANGED);
    }
}

void TWinControl::EnabledChanged() {
    // Disabling a control that holds the focus, or contains the control that does, leaves the
    // window with no focused control.
    if (!Enabled()) {
        if (TWinControl* top = topLevel()) {
            vcl::clearFocus(top, this);
        }
    }
    TControl::EnabledChanged();
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(this) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC) {
    // Canvas font and brush colour are reset from the control before each Paint.
    canvas_.Font()->Assign(Font());
    canvas_.Brush()->SetColor(Color());
    Paint();
}
