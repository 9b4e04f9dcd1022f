#pragma once
// The standard dialog controls: label, static text, edit, button, radio button, group box and
// scroll bar.

#include "platform/vcl/Controls.h"

#include <algorithm>
#include <cstdlib>

enum TTextLayout { tlTop, tlCenter, tlBottom };

namespace vcl {
// A caption as it shows: a single '&' marks the next character as the accelerator and is not
// shown, "&&" shows one '&'. `accelerator` receives the marked character's index, or -1.
String shownCaption(const String& caption, int* accelerator = nullptr);
// Whether a caption marks this key (a letter or digit, as its virtual key) as its accelerator.
bool isAccel(WPARAM key, const String& caption);
// Draws a caption as enabled or engraved (disabled) text with its accelerator underlined, left
// at x, vertically centred in r.
void drawCaption(TCanvas* canvas, const RECT& r, int x, const String& caption, bool enabled);
// A dotted focus rectangle.
void drawFocusRect(TCanvas* canvas, const RECT& r);
} // namespace vcl

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    String ClassName() const override { return u"TLabel"; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout v);
    // The control its accelerator focuses.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* control);
    void Paint() override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    void Notification(TComponent* component, bool removing) override;

protected:
    void TextChanged() override { adjustSize(); }
    void FontChanged() override;

private:
    void adjustSize();
    TWinControl* focusControl_ = nullptr;
    bool autoSize_ = true;
    bool transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
};

enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };

// A windowed caption with an optional border.
class TStaticText : public TCustomControl {
public:
    explicit TStaticText(TComponent* owner);
    String ClassName() const override { return u"TStaticText"; }
    TStaticBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TStaticBorderStyle v);
    void Paint() override;

private:
    TStaticBorderStyle border_ = sbsNone;
};

// A one-line edit: typing, caret, selection with mouse and keys, clipboard, OnChange.
class TEdit : public TCustomControl {
public:
    explicit TEdit(TComponent* owner);
    String ClassName() const override { return u"TEdit"; }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v) { maxLength_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    int SelStart() const { return std::min(anchor_, caret_); }
    void SetSelStart(int v);
    int SelLength() const { return std::abs(caret_ - anchor_); }
    void SetSelLength(int v);
    String SelText() const;
    void SetSelText(const String& text);
    void SelectAll();
    void ClearSelection() { SetSelText(u""); }
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    bool Modified() const { return modified_; }
    void SetModified(bool v) { modified_ = v; }
    void Paint() override;
    void Dispatch(TMessage& message) override;

    TNotifyEvent OnChange;

protected:
    void TextChanged() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(WCHAR& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    virtual void Change();
    // The caret position nearest to x in client coordinates.
    int positionAt(int x);
    // The text area inside the border.
    virtual RECT textRect() const;

private:
    void moveCaret(int to, bool extend);
    void showCaret();
    int textX(int index);
    int anchor_ = 0; // the fixed end of the selection; the caret is the moving one
    int caret_ = 0;
    int scroll_ = 0;
    int maxLength_ = 0;
    bool readOnly_ = false;
    bool modified_ = false;
    bool editing_ = false;
};

class TButton : public TCustomControl {
public:
    explicit TButton(TComponent* owner);
    String ClassName() const override { return u"TButton"; }
    // Return presses the default button, Escape the cancel one.
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    // Hot-tracking buttons light up while the mouse is over them.
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v);
    bool hot() const { return hot_; }
    bool down() const { return pressed_ && inside_; }
    void Paint() override;
    void Dispatch(TMessage& message) override;

protected:
    void DoClick() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyUp(WORD& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    bool default_ = false;
    bool cancel_ = false;
    int modalResult_ = 0;
    bool hotTrack_ = false;
    bool hot_ = false;
    bool pressed_ = false;
    bool inside_ = false;
};

// Checking one radio button unchecks the others with the same parent.
class TRadioButton : public TCustomControl {
public:
    explicit TRadioButton(TComponent* owner);
    String ClassName() const override { return u"TRadioButton"; }
    bool Checked() const { return checked_; }
    // Becoming checked raises OnClick, as a click would (not while the form is being read).
    void SetChecked(bool v);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v) { hotTrack_ = v; }
    void Paint() override;
    void Dispatch(TMessage& message) override;

protected:
    void DoClick() override;
    void KeyPress(WCHAR& key) override;

private:
    bool checked_ = false;
    bool hotTrack_ = false;
    bool hot_ = false;
};

class TGroupBox : public TCustomControl {
public:
    explicit TGroupBox(TComponent* owner);
    String ClassName() const override { return u"TGroupBox"; }
    void Paint() override;
    void Dispatch(TMessage& message) override;
};

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};
using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int& scrollPos)>;

class TScrollBar : public TCustomControl {
public:
    explicit TScrollBar(TComponent* owner);
    String ClassName() const override { return u"TScrollBar"; }
    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind kind);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    // Out-of-range positions are limited to Min..Max.
    void SetPosition(int v);
    void SetMin(int v) { SetParams(position_, v, max_); }
    void SetMax(int v) { SetParams(position_, min_, v); }
    // Raises EInvalidOperation when max is below min.
    void SetParams(int position, int min, int max);
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int v) { largeChange_ = v; }
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int v) { smallChange_ = v; }
    int PageSize() const { return pageSize_; }
    void SetPageSize(int v);
    void Paint() override;
    void Dispatch(TMessage& message) override;

    TScrollEvent OnScroll;
    TNotifyEvent OnChange;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    // A notch of the wheel moves by SmallChange.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) override;

private:
    // Runs OnScroll for a code and takes the position it leaves.
    void scroll(TScrollCode code, int position);
    int arrowSize() const;
    // Thumb extent along the bar, in client pixels.
    void thumb(int& start, int& length) const;
    int along(int x, int y) const { return kind_ == sbHorizontal ? x : y; }
    int length() const { return kind_ == sbHorizontal ? Width() : Height(); }

    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int largeChange_ = 1;
    int smallChange_ = 1;
    int pageSize_ = 0;
    int dragOffset_ = -1;
    bool scrolled_ = false;
    int wheelRest_ = 0; // wheel movement short of a notch
};

// A list of lines with one selected, scrolled by its own vertical scroll bar.
class TListBox : public TCustomControl {
public:
    explicit TListBox(TComponent* owner);
    String ClassName() const override { return u"TListBox"; }
    const std::vector<String>& Items() const { return items_; }
    void SetItems(std::vector<String> items);
    int ItemIndex() const { return itemIndex_; }
    // -1 selects nothing; the selected line is scrolled into view.
    void SetItemIndex(int index);
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int index);
    int ItemHeight() const;
    // The index of a line by its text, without regard to case; -1 when absent.
    int IndexOf(const String& text) const;
    void Paint() override;
    void Dispatch(TMessage& message) override;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    bool DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) override;

private:
    int visibleLines() const;
    void updateScrollBar();
    void select(int index);

    std::vector<String> items_;
    int itemIndex_ = -1;
    int topIndex_ = 0;
    TScrollBar* scrollBar_;
};
