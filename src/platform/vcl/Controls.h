#pragma once
// Controls: TControl with bounds, parent, visibility, colour, font, mouse handling and
// invalidation; TGraphicControl painting on its parent's surface; TWinControl with a window
// handle, children, focus and tab order; TCustomControl with its own canvas.

#include "platform/vcl/Graphics.h"

#include <functional>
#include <memory>
#include <vector>

class TWinControl;
class TControl;
namespace vcl {
struct DragSession;
}

inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_SHIFT = 0x10;
inline constexpr WPARAM VK_CONTROL = 0x11;
inline constexpr WPARAM VK_MENU = 0x12;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_PRIOR = 0x21;
inline constexpr WPARAM VK_NEXT = 0x22;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_INSERT = 0x2D;
inline constexpr WPARAM VK_DELETE = 0x2E;

// Shift and button state of a mouse message or key, as the loop passes them in the high word of
// a key message's LPARAM and the backends keep it for GetKeyState.
namespace vcl {
TShiftState keyboardShift();
void setKeyboardShift(TShiftState shift);
} // namespace vcl

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// Controls take the first two.
using TBorderStyle = TFormBorderStyle;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TDragMode { dmManual, dmAutomatic };

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crHandPoint = -21;

enum TControlStyleFlag : unsigned {
    csAcceptsControls = 1u << 0,
    csCaptureMouse = 1u << 1,
    csDesignInteractive = 1u << 2,
    csClickEvents = 1u << 3,
    csFramed = 1u << 4,
    csSetCaption = 1u << 5,
    csOpaque = 1u << 6,
    csDoubleClicks = 1u << 7,
    csFixedWidth = 1u << 8,
    csFixedHeight = 1u << 9,
    csNoDesignVisible = 1u << 10,
    csReplicatable = 1u << 11,
    csNoStdEvents = 1u << 12,
    csDisplayDragImage = 1u << 13,
    csReflector = 1u << 14,
};
using TControlStyle = unsigned;

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int wheelDelta,
                                            POINT mousePos, bool& handled)>;
using TMouseWheelUpDownEvent =
    std::function<void(TObject* sender, TShiftState shift, POINT mousePos, bool& handled)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, WCHAR& key)>;
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What a drag carries when its source hands one out from OnStartDrag; targets then see it as
// the drag's source. Whoever made it keeps it.
class TDragObject : public TObject {
public:
    String ClassName() const override { return u"TDragObject"; }
};

using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;
using TDragOverEvent = std::function<void(TObject* sender, TObject* source, int x, int y,
                                          TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;

namespace vcl {
// What a top-level window keeps: its pixels, one device context on them shared by the canvases
// of its controls, and the area waiting to be painted.
struct WindowSurface {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    int width = 0;
    int height = 0;
    TCanvas* owner = nullptr; // the canvas whose origin and clip the context holds
    RECT dirty{0, 0, 0, 0};
    RECT drawn{0, 0, 0, 0}; // drawn on outside painting, waiting to be shown
    TWinControl* focus = nullptr;
    bool paintPosted = false;
    bool painting = false;
    RECT paintClip{0, 0, 0, 0};
};
} // namespace vcl

// A control's canvas: draws on its window's shared context at the control's origin, clipped to
// what of the control shows (and, while painting, to the area being painted).
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* control) : control_(control) {}
    ~TControlCanvas() override;
    TControl* Control() const { return control_; }

protected:
    void CreateHandle() override;
    void takeOver() override;

private:
    TControl* control_;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    String ClassName() const override { return u"TControl"; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
    virtual RECT ClientRect() const { return RECT{0, 0, width_, height_}; }
    int ClientWidth() const { return ClientRect().right; }
    int ClientHeight() const { return ClientRect().bottom; }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    // Origin of the client area in the coordinates of the top-level window, and on the screen.
    POINT windowOrigin() const;
    POINT ClientOrigin() const;
    POINT ClientToScreen(POINT p) const;
    POINT ScreenToClient(POINT p) const;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible here and in every parent up to a top-level window.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    // Enabled here and in every parent: what painting shows and input reaches.
    bool enabledWithParents() const;
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    TFont* Font() { return &font_; }
    const TFont* Font() const { return &font_; }
    void SetFont(const TFont* font) { font_.Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    TCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(TCursor cursor) { dragCursor_ = cursor; }
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode mode) { dragMode_ = mode; }
    // The three-dimensional look; a change sends CM_CTL3DCHANGED, and children that follow the
    // parent's setting take it over.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v);
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v);
    // ShowHint follows the parent's while ParentShowHint is set; setting it stops following.
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v) { parentShowHint_ = v; }
    const String& Hint() const { return hint_; }
    void SetHint(const String& hint) { hint_ = hint; }
    bool ShowHint() const;
    void SetShowHint(bool v);
    // A reference to a popup menu component, kept and cleared when that component goes.
    TComponent* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TComponent* menu);
    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle style) { controlStyle_ = style; }
    const String& Caption() const { return text_; }
    void SetCaption(const String& caption) { SetText(caption); }
    const String& Text() const { return text_; }
    void SetText(const String& text);
    bool MouseCapture() const;
    void SetMouseCapture(bool capture);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Message handling: WindowProc is the entry, WndProc the default route into Dispatch.
    void WindowProc(TMessage& message) { WndProc(message); }
    LRESULT Perform(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void Dispatch(TMessage& message) override;

    // Marks the control for the loop to paint; Repaint and Refresh paint before they return.
    virtual void Invalidate();
    virtual void Update();
    void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();
    void Click() { DoClick(); }

    // Starts dragging this control: at once, or once the mouse has moved `threshold` pixels
    // (5 when negative) with the left button down; a release before that ends nothing.
    void BeginDrag(bool immediate, int threshold = -1);
    // Drops on the target under the mouse, or cancels.
    void EndDrag(bool drop);
    bool Dragging() const;
    // A drag's drop on this control: raises OnDragDrop.
    virtual void DragDrop(TObject* source, int x, int y);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TNotifyEvent OnResize;
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // The top-level window this control shows in, if any.
    TWinControl* topLevel() const;
    void Notification(TComponent* component, bool removing) override;

protected:
    virtual void WndProc(TMessage& message);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DoClick();
    virtual void DblClick();
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos);
    virtual void DoStartDrag(TDragObject*& dragObject);
    // Whether this control takes what is dragged over it: only when OnDragOver says so.
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DoEndDrag(TObject* target, int x, int y);
    virtual void Resize();
    virtual void TextChanged() {}
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void VisibleChanging() {}
    virtual void EnabledChanged();
    // Marks the part of the window that shows this control for painting.
    void InvalidateControl();
    // A property setter's usual body: store a changed value and repaint.
    template <class T> void update(T& field, const T& value) {
        if (field != value) {
            field = value;
            Invalidate();
        }
    }

private:
    friend class TWinControl;
    friend struct vcl::DragSession;
    void mouseButton(TMessage& message, TMouseButton button, bool down, bool twice);

    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TWinControl* parent_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
    TAlign align_ = alNone;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    TFont font_;
    bool parentFont_ = true;
    TCursor cursor_ = crDefault;
    TCursor dragCursor_ = crDrag;
    TDragMode dragMode_ = dmManual;
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    bool parentShowHint_ = true;
    String hint_;
    bool showHint_ = false;
    TComponent* popupMenu_ = nullptr;
    TControlStyle controlStyle_ = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    String text_;
    int tag_ = 0;
    bool clickArmed_ = false;
};

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    String ClassName() const override { return u"TGraphicControl"; }
    TCanvas* Canvas() { return &canvas_; }
    virtual void Paint() {}

private:
    TControlCanvas canvas_;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    String ClassName() const override { return u"TWinControl"; }

    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // The visible, enabled child under a point of the client area (windowed children too when
    // asked), last in z-order first.
    TControl* ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls = false) const;

    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    // The input method to switch to while this control has the focus; empty for the default.
    const String& ImeName() const { return imeName_; }
    void SetImeName(const String& name);
    int TabOrder() const;
    void SetTabOrder(int order);
    bool Focused() const;
    // Whether the focus of its window is on this control or inside it.
    bool holdsFocus() const;
    bool CanFocus() const;
    virtual void SetFocus();
    // The next (or previous) tab stop inside this control after the given one, wrapping.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    void GetTabOrderList(std::vector<TWinControl*>& list) const;

    void Invalidate() override;
    void Update() override;
    void Dispatch(TMessage& message) override;

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // For top-level windows: the pixels and paint state; null for children.
    vcl::WindowSurface* surface() const { return surface_.get(); }
    // Paints the given area (window coordinates) of this top-level window now.
    void paintNow(RECT area);
    // Paints this control and its children into the window's context; area in window
    // coordinates.
    void paintTree(const RECT& area);
    // A top-level window's own procedure: input from a backend is routed to the control under
    // the mouse, or the focused one, from here.
    virtual LRESULT topLevelProcedure(UINT message, WPARAM wParam, LPARAM lParam);
    void ensureSurface();

protected:
    virtual void CreateWnd();
    virtual void DestroyWnd();
    void WndProc(TMessage& message) override;
    // Paints this control's own face over its erased background; the children come after.
    virtual void PaintWindow(HDC dc);
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyPress(WCHAR& key);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void DoEnter();
    virtual void DoExit();
    // Lays out aligned children in the client area.
    virtual void AlignControls(TControl* control, RECT& rect);
    void Realign();
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;

private:
    friend class TControl;

    HWND handle_ = nullptr;
    std::vector<TControl*> controls_;
    std::unique_ptr<vcl::WindowSurface> surface_;
    bool tabStop_ = false;
    bool realigning_ = false;
    String imeName_;
};

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;
    String ClassName() const override { return u"TCustomControl"; }
    TCanvas* Canvas() { return &canvas_; }
    virtual void Paint() {}

protected:
    void PaintWindow(HDC dc) override;

private:
    TControlCanvas canvas_;
};

namespace vcl {
// The control holding the mouse while a button is down, if any.
TControl* captureControl();
void setCaptureControl(TControl* control);
// The deepest visible control under a point of a top-level window (window coordinates).
TControl* controlAt(TWinControl* window, POINT p, POINT* local = nullptr);
// Delivers a mouse message given in window coordinates as the window system would: to the
// captured control, else to the control under the mouse, with mouse enter and leave messages.
void routeMouse(TWinControl* window, TMessage& message);
// Key messages go to the focused control; Tab moves the focus and Return and Escape reach the
// default and cancel buttons unless the control wants those keys itself.
LRESULT routeKey(TWinControl* window, TMessage& message);
void setFocus(TWinControl* window, TWinControl* control);
// Drops the window's focus when it is inside a control that goes away or stops taking it.
void clearFocus(TWinControl* window, TWinControl* leaving);
// Where the mouse was last seen, in screen coordinates.
POINT cursorPos();
// Shows the cursor of the control under the mouse again.
void refreshCursor();
// Takes the mouse messages of a window while a drag runs (or waits for the mouse to move far
// enough); answers whether the message was used. Points are in window coordinates.
bool dragMouse(TWinControl* window, UINT message, WPARAM keys, POINT at);
// Ends a running drag without a drop; false when none runs.
bool cancelDrag();
// Drops a control that goes away from the drag it takes part in.
void forgetDrag(TControl* control);
// Starts or stops text input for the focused control of a window, with its input method.
void updateTextInput(TWinControl* window);
} // namespace vcl

// The form a control sits on.
class TCustomForm;
TCustomForm* GetParentForm(const TControl* control);
