/*
 * Draws and drives the standard controls (label, static text, edit, button, radio button, group
 * box, scroll bar and list box) on top of TGraphicControl and TCustomControl. Each control keeps
 * its own state, repaints through Invalidate() and Paint(), and takes input through the KeyDown,
 * KeyPress and mouse overrides, passing anything it does not use to the base class. Accelerator
 * characters arrive as CM_DIALOGCHAR and are matched against the caption's '&' marker by the
 * shared caption helpers. TListBox owns a TScrollBar child, and the two keep their positions in
 * step through the scroll bar's OnChange.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"

namespace {

// Client coordinates; the right and bottom edges are outside.
bool inside(const TControl* c, int x, int y) {
    return x >= 0 && y >= 0 && x < c->Width() && y < c->Height();
}

void fill(TCanvas* canvas, const RECT& r, TColor color) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->FillRect(r);
}

// A raised (or, pressed, sunken) button face with the classic two-pixel bevel.
RECT bevel(TCanvas* canvas, RECT r, bool sunken) {
    if (sunken) {
        Frame3D(canvas, r, cl3DDkShadow, clBtnHighlight, 1);
        Frame3D(canvas, r, clBtnShadow, cl3DLight, 1);
    } else {
        Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
        Frame3D(canvas, r, cl3DLight, clBtnShadow, 1);
    }
    return r;
}

// Follows the mouse into and out of a control, repainting it when it tracks that.
void followHot(TControl* control, UINT message, bool& hot, bool hotTrack) {
    // hot becomes true only on CM_MOUSEENTER, so any other message clears it.
    hot = message == CM_MOUSEENTER;
    if (hotTrack) {
        control->Invalidate();
    }
}

} // namespace

namespace vcl {

// Removes '&' markers and reports the index in the shown text of the character after a single '&',
// or -1. "&File" gives "File" and 0; "A&&B" gives "A&B" and -1; a trailing '&' is kept as typed.
// With several markers the last one counts.
String shownCaption(const String& caption, int* accelerator) {
    String shown;
    int marked = -1;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != u'&') {
                marked = static_cast<int>(shown.size());
            }
        }
        shown += caption[i];
    }
    if (accelerator) {
        *accelerator = marked;
    }
    return shown;
}

// Only ASCII lowercase is folded to uppercase, matching the uppercase letter codes that key
// messages carry.
bool isAccel(WPARAM key, const String& caption) {
    int marked = -1;
    const String shown = shownCaption(caption, &marked);
    if (marked < 0) {
        return false;
    }
    char16_t c = shown[static_cast<std::size_t>(marked)];
    if (c >= u'a' && c <= u'z') {
        c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return c == key;
}

void drawCaption(TCanvas* canvas, const RECT& r, int x, const String& caption, bool enabled) {
    int marked = -1;
    const String text = shownCaption(caption, &marked);
    canvas->Brush()->SetStyle(bsClear);
    // The text is centred vertically in r and starts at x, which the caller picks for alignment.
    const int y = r.top + (r.bottom - r.top - canvas->TextHeight(text)) / 2;
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas->Handle(), &metrics);
    const auto draw = [&](int offset, TColor color) {
        canvas->Font()->SetColor(color);
        canvas->TextRect(r, x + offset, y + offset, text);
        // The underline runs under the marked character, one pixel below the font's ascent, from
        // that character's left edge to its right.
        if (marked >= 0) {
            const auto at = static_cast<std::size_t>(marked);
            const int from = x + offset + canvas->TextWidth(text.substr(0, at));
            const int underline = y + offset + metrics.tmAscent + 1;
            canvas->Pen()->SetColor(color);
            canvas->MoveTo(from, underline);
            canvas->LineTo(from + canvas->TextWidth(text.substr(at, 1)), underline);
        }
    };
    const TColor color = canvas->Font()->Color();
    // Disabled text is drawn twice, a highlight copy one pixel down and right and grey on top,
    // which gives the etched look.
    if (!enabled) {
        draw(1, clBtnHighlight);
        draw(0, clGrayText);
    } else {
        draw(0, color);
    }
    // The font colour is put back, since draw() changed it.
    canvas->Font()->SetColor(color);
}

// A dotted rectangle outline in black; the pen returns to solid afterwards but the brush stays
// clear.
void drawFocusRect(TCanvas* canvas, const RECT& r) {
    canvas->Brush()->SetStyle(bsClear);
    canvas->Pen()->SetColor(clBlack);
    canvas->Pen()->SetStyle(psDot);
    canvas->Rectangle(r);
    canvas->Pen()->SetStyle(psSolid);
}

} // namespace vcl

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetControlStyle(ControlStyle() | csReplicatable);
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
}

void TLabel::SetAutoSize(bool v) {
    autoSize_ = v;
    // Resizes at once, unless the form is still loading, where Loaded() does it.
    adjustSize();
}

void TLabel::SetTransparent(bool v) {
    update(transparent_, v);
}

void TLabel::SetAlignment(TAlignment v) {
    update(alignment_, v);
}

void TLabel::SetLayout(TTextLayout v) {
    update(layout_, v);
}

void TLabel::FontChanged() {
    TGraphicControl::FontChanged();
    adjustSize();
}

void TLabel::Loaded() {
    TGraphicControl::Loaded();
    adjustSize();
}

void TLabel::SetFocusControl(TWinControl* control) {
    // FreeNotification makes Notification() clear the pointer when that control is freed, so the
    // label never keeps a dangling focus target.
    focusControl_ = control;
    if (control) {
        control->FreeNotification(this);
    }
}

void TLabel::Notification(TComponent* component, bool removing) {
    TGraphicControl::Notification(component, removing);
    if (removing && component == focusControl_) {
        focusControl_ = nullptr;
    }
}

void TLabel::Dispatch(TMessage& message) {
    // The message stops here either way; Result is set only when the accelerator matches and the
    // focus actually moved.
    if (message.Msg == CM_DIALOGCHAR) {
        if (focusControl_ && enabledWithParents() && vcl::isAccel(message.WParam, Caption()) &&
            focusControl_->CanFocus()) {
            focusControl_->SetFocus();
            message.Result = 1;
        }
        return;
    }
    TGraphicControl::Dispatch(message);
}

void TLabel::adjustSize() {
    // While loading, caption and font may not be final yet, so sizing waits for Loaded().
    if (autoSize_ && !(ComponentState() & csLoading)) {
        const SIZE s = vcl::measureText(*Font(), vcl::shownCaption(Caption()));
        SetBounds(Left(), Top(), s.cx, s.cy);
    }
}

void TLabel::Paint() {
    TCanvas* c = Canvas();
    const RECT r = ClientRect();
    if (!transparent_) {
        fill(c, r, Color());
    }
    c->Font()->Assign(Font());
    const SIZE s = c->TextExtent(vcl::shownCaption(Caption()));
    int x = 0;
    // x is taken from the client width: centring 40 pixels of text in 65 gives x = 12.
    if (alignment_ == taCenter) {
        x = (r.right - s.cx) / 2;
    } else if (alignment_ == taRightJustify) {
        x = r.right - s.cx;
    }
    RECT line = r;
    // The line band is clipped to the text height at the top or bottom; with any other layout the
    // whole client height is used and drawCaption() centres within it.
    if (layout_ == tlTop) {
        line.bottom = s.cy;
    } else if (layout_ == tlBottom) {
        line.top = r.bottom - s.cy;
    }
    vcl::drawCaption(c, line, x, Caption(), enabledWithParents());
}

TStaticText::TStaticText(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
}

void TStaticText::SetBorderStyle(TStaticBorderStyle v) {
    update(border_, v);
}

void TStaticText::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    // Each Frame3D moves r inward, so the caption is drawn inside any border.
    if (border_ == sbsSunken) {
        Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    } else if (border_ == sbsSingle) {
        Frame3D(c, r, clWindowFrame, clWindowFrame, 1);
    }
    vcl::drawCaption(c, r, r.left + 1, Caption(), enabledWithParents());
}

TEdit::TEdit(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    SetTabStop(true);
    SetCursor(crIBeam);
    // Clearing csSetCaption keeps the control's name from being copied into its text when it is
    // named.
    SetControlStyle((ControlStyle() | csOpaque) & ~unsigned(csSetCaption));
}

RECT TEdit::textRect() const {
    // The text area inside the 2-pixel frame; TSpinEdit takes its buttons off the right.
    return RECT{2, 2, Width() - 2, Height() - 2};
}

// The x of the caret before character index: the width of the text up to that point, measured in
// the control's font, shifted by the horizontal scroll.
int TEdit::textX(int index) {
    const SIZE s = vcl::measureText(*Font(), Text().substr(0, static_cast<std::size_t>(index)));
    return textRect().left + 1 + s.cx - scroll_;
}

// Returns the caret index nearest x by measuring every prefix, n + 1 measures for n characters; on
// a tie the lower index wins.
int TEdit::positionAt(int x) {
    const int n = static_cast<int>(Text().size());
    int best = 0;
    int bestDistance = std::abs(textX(0) - x);
    for (int i = 1; i <= n; ++i) {
        const int d = std::abs(textX(i) - x);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Scrolls just far enough to keep the caret between left + 1 and right - 2: with right - 2 at 100
// and the caret at 130, scroll_ grows by 30.
void TEdit::showCaret() {
    const RECT r = textRect();
    const int x = textX(caret_);
    if (x > r.right - 2) {
        scroll_ += x - (r.right - 2);
    } else if (x < r.left + 1) {
        scroll_ = std::max(0, scroll_ - (r.left + 1 - x));
    }
}

// The caret is clamped to the text; without extend the anchor follows so the selection collapses.
void TEdit::moveCaret(int to, bool extend) {
    caret_ = std::clamp(to, 0, static_cast<int>(Text().size()));
    if (!extend) {
        anchor_ = caret_;
    }
    showCaret();
    Invalidate();
}

void TEdit::SetSelStart(int v) {
    moveCaret(v, false);
}

void TEdit::SetSelLength(int v) {
    // The anchor goes to SelStart and the caret moves by v from there, so a negative length
    // selects to the left.
    anchor_ = SelStart();
    moveCaret(anchor_ + v, true);
}

String TEdit::SelText() const {
    return Text().substr(static_cast<std::size_t>(SelStart()),
                         static_cast<std::size_t>(SelLength()));
}

// Replaces the selection with text and puts the caret after it. With a positive MaxLength the
// insert is cut to fit: "abcd" with "b" selected and limit 5 leaves "acd", room 2, so "xyz"
// inserts as "xy".
void TEdit::SetSelText(const String& text) {
    String insert = text;
    const int start = SelStart();
    String value = Text();
    value.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(SelLength()));
    if (maxLength_ > 0) {
        const int room = std::max(0, maxLength_ - static_cast<int>(value.size()));
        insert.resize(std::min(insert.size(), static_cast<std::size_t>(room)));
    }
    value.insert(static_cast<std::size_t>(start), insert);
    // editing_ tells TextChanged() that this text change is the edit's own, so the caret, scroll
    // and Modified flag are not reset.
    editing_ = true;
    SetText(value);
    editing_ = false;
    moveCaret(start + static_cast<int>(insert.size()), false);
    modified_ = true;
}

void TEdit::SelectAll() {
    anchor_ = 0;
    caret_ = static_cast<int>(Text().size());
    showCaret();
    Invalidate();
}

void TEdit::CopyToClipboard() {
    if (SelLength() > 0) {
        vcl::backend().setClipboardText(SelText());
    }
}

void TEdit::CutToClipboard() {
    if (!readOnly_ && SelLength() > 0) {
        CopyToClipboard();
        ClearSelection();
    }
}

void TEdit::PasteFromClipboard() {
    if (readOnly_) {
        return;
    }
    String text = vcl::backend().clipboardText();
    // One line only: the paste stops at the first line break.
    text = text.substr(0, text.find_first_of(u"\r\n"));
    SetSelText(text);
}

void TEdit::TextChanged() {
    // Text set from outside resets the caret, selection, scroll and Modified; OnChange fires in
    // both cases.
    if (!editing_) {
        anchor_ = caret_ = 0;
        scroll_ = 0;
        modified_ = false;
    }
    Change();
}

void TEdit::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TEdit::Dispatch(TMessage& message) {
    if (message.Msg == WM_GETDLGCODE) {
        // Asking for arrows and characters keeps the dialog from using them for focus moves.
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    }
    TCustomControl::Dispatch(message);
}

void TEdit::KeyDown(WORD& key, TShiftState shift) {
    // The base handler runs first and may zero the key, which then falls to default and is left
    // alone.
    TCustomControl::KeyDown(key, shift);
    const bool extend = shift & ssShift;
    const int n = static_cast<int>(Text().size());
    switch (key) {
    case VK_LEFT:
        // Without Shift an existing selection collapses to its start or end instead of moving one
        // step past it.
        moveCaret(!extend && SelLength() ? SelStart() : caret_ - 1, extend);
        break;
    case VK_RIGHT:
        moveCaret(!extend && SelLength() ? SelStart() + SelLength() : caret_ + 1, extend);
        break;
    case VK_HOME:
        moveCaret(0, extend);
        break;
    case VK_END:
        moveCaret(n, extend);
        break;
    case VK_DELETE:
        if (readOnly_) {
            break;
        }
        if (!SelLength()) {
            // With no selection, Delete first selects the character after the caret and then
            // clears it; at the end of the text the selection stays empty.
            moveCaret(caret_ + 1, true);
        }
        ClearSelection();
        break;
    case VK_INSERT:
        // Shift+Insert pastes and Ctrl+Insert copies; Insert on its own is still consumed.
        if (shift & ssShift) {
            PasteFromClipboard();
        } else if (shift & ssCtrl) {
            CopyToClipboard();
        }
        break;
    default:
        return;
    }
    key = 0;
}

void TEdit::KeyPress(WCHAR& key) {
    TCustomControl::KeyPress(key);
    switch (key) {
    // A key zeroed by the base handler or OnKeyPress is left alone.
    case 0:
        return;
    case 1: // Ctrl+A
        SelectAll();
        break;
    case 3: // Ctrl+C
        CopyToClipboard();
        break;
    case 22: // Ctrl+V
        PasteFromClipboard();
        break;
    case 24: // Ctrl+X
        CutToClipboard();
        break;
    case VK_BACK:
        if (readOnly_) {
            break;
        }
        if (!SelLength()) {
            moveCaret(caret_ - 1, true);
        }
        ClearSelection();
        break;
    default:
        // Any character from space up is typed; other control characters such as Return, Escape or
        // Tab fall here too and are consumed without effect.
        if (key >= 32 && !readOnly_) {
            SetSelText(String(1, key));
        }
        break;
    }
    key = 0;
}

void TEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        // Shift+click extends the selection from the anchor.
        moveCaret(positionAt(x), shift & ssShift);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TEdit::MouseMove(TShiftState shift, int x, int y) {
    // Dragging only while the mouse is captured, so the selection follows a drag begun inside the
    // edit.
    if ((shift & ssLeft) && MouseCapture()) {
        moveCaret(positionAt(x), true);
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TEdit::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    // Two sunken rings; r shrinks with each, and the rest is the field.
    Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    Frame3D(c, r, cl3DDkShadow, cl3DLight, 1);
    fill(c, r, enabledWithParents() ? Color() : clBtnFace);
    c->Font()->Assign(Font());
    const int height = c->TextHeight(u"Ag");
    const int y = r.top + (r.bottom - r.top - height) / 2;
    const int x0 = textX(0);
    c->Brush()->SetStyle(bsClear);
    if (!enabledWithParents()) {
        c->Font()->SetColor(clGrayText);
    }
    // The text starts at textX(0), so scrolling moves it left and TextRect clips it to r.
    c->TextRect(r, x0, y, Text());
    const bool focused = Focused();
    if (focused && SelLength() > 0) {
        const int a = textX(SelStart());
        const int b = textX(SelStart() + SelLength());
        const RECT band{a, y, b, y + height};
        // The selection band is clipped to the field, then the selected text is drawn again over
        // it at the same x so the two line up.
        RECT clipped{std::max(a, r.left), std::max(band.top, r.top), std::min(b, r.right),
                     std::min(band.bottom, r.bottom)};
        fill(c, clipped, clHighlight);
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(clHighlightText);
        c->TextRect(clipped, a, y, SelText());
    }
    if (focused) {
        const int x = textX(caret_);
        c->Pen()->SetColor(clWindowText);
        c->MoveTo(x, y);
        c->LineTo(x, y + height);
    }
}

TButton::TButton(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
    // Without csDoubleClicks two quick clicks are two clicks.
    SetControlStyle((ControlStyle() | csOpaque) & ~unsigned(csDoubleClicks));
}

void TButton::SetDefault(bool v) {
    update(default_, v);
}

void TButton::SetHotTrack(bool v) {
    update(hotTrack_, v);
}

void TButton::DoClick() {
    // A button with a modal result passes it to its form before the click is reported.
    if (TCustomForm* form = GetParentForm(this); form && modalResult_ != 0) {
        form->SetModalResult(modalResult_);
    }
    TCustomControl::DoClick();
}

void TButton::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_DIALOGCHAR:
        if (vcl::isAccel(message.WParam, Caption()) && CanFocus()) {
            Click();
            message.Result = 1;
        }
        return;
    case CM_DIALOGKEY:
        // Return fires a default button and Escape a cancel button, whichever control has the
        // focus.
        if (((message.WParam == VK_RETURN && default_) ||
             (message.WParam == VK_ESCAPE && cancel_)) &&
            CanFocus()) {
            Click();
            message.Result = 1;
        }
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        followHot(this, message.Msg, hot_, hotTrack_);
        // Falls through to the base handler, which also sees enter and leave.
        break;
    case CM_CANCELMODE:
        // The press became something else (a drag): the button comes back up.
        pressed_ = false;
        Invalidate();
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(message);
}

void TButton::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (key == VK_RETURN) {
        key = 0;
        // Return clicks on key down; Space clicks only on release, with the button drawn pressed
        // while it is held.
        Click();
    } else if (key == VK_SPACE) {
        pressed_ = inside_ = true;
        Invalidate();
    }
}

void TButton::KeyUp(WORD& key, TShiftState shift) {
    TCustomControl::KeyUp(key, shift);
    if (key == VK_SPACE && pressed_) {
        pressed_ = false;
        Invalidate();
        Click();
    }
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        pressed_ = inside_ = true;
        Invalidate();
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TButton::MouseMove(TShiftState shift, int x, int y) {
    // While the button is held, moving in or out of it flips inside_ and repaints, so the face
    // shows whether letting go now would count.
    if (pressed_ && inside(this, x, y) != inside_) {
        inside_ = !inside_;
        Invalidate();
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && pressed_) {
        pressed_ = false;
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TButton::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    const bool focused = Focused();
    // A default or focused button gets an extra 1-pixel frame, which moves the bevel in.
    if (default_ || focused) {
        Frame3D(c, r, clWindowFrame, clWindowFrame, 1);
    }
    const bool isDown = down();
    const bool lit = hotTrack_ && hot_ && enabledWithParents();
    if (isDown) {
        Frame3D(c, r, clBtnShadow, clBtnShadow, 1);
    } else if (lit) {
        // The hot-tracking look: a coloured frame around a lighter face.
        Frame3D(c, r, clHighlight, clHighlight, 1);
        Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
    } else {
        r = bevel(c, r, false);
    }
    fill(c, r, lit ? TColor(0xEEF0F2) : Color());
    c->Font()->Assign(Font());
    const SIZE s = c->TextExtent(vcl::shownCaption(Caption()));
    // The pressed face shifts the caption one pixel right and down.
    const int shift = isDown ? 1 : 0;
    RECT text = ClientRect();
    text = RECT{text.left + shift, text.top + shift, text.right + shift, text.bottom + shift};
    vcl::drawCaption(c, text, (Width() - s.cx) / 2 + shift, Caption(), enabledWithParents());
    if (focused) {
        vcl::drawFocusRect(c, RECT{4, 4, Width() - 4, Height() - 4});
    }
}

TRadioButton::TRadioButton(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 113, 17);
    SetParentColor(true);
    // Without csDoubleClicks every click is a separate click.
    SetControlStyle(ControlStyle() & ~unsigned(csDoubleClicks));
}

void TRadioButton::SetChecked(bool v) {
    if (v == checked_) {
        return;
    }
    checked_ = v;
    // Only the checked button is a tab stop, so Tab enters the group at its choice and arrows move
    // within it.
    SetTabStop(v);
    Invalidate();
    if (!v) {
        return;
    }
    // Unchecking the other radio buttons under the same parent makes them one group; their nested
    // SetChecked(false) calls stop early and fire no click.
    if (TWinControl* p = Parent()) {
        for (int i = 0; i < p->ControlCount(); ++i) {
            if (auto* other = dynamic_cast<TRadioButton*>(p->Controls(i)); other && other != this) {
                other->SetChecked(false);
            }
        }
    }
    // OnClick fires only when a button becomes checked outside loading, so clicking an already
    // checked button fires nothing.
    if (!(ComponentState() & csLoading)) {
        TCustomControl::DoClick();
    }
}

void TRadioButton::DoClick() {
    // A click always checks; it never unchecks.
    SetChecked(true);
}

void TRadioButton::KeyPress(WCHAR& key) {
    TCustomControl::KeyPress(key);
    if (key == u' ') {
        SetChecked(true);
        key = 0;
    }
}

void TRadioButton::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_DIALOGCHAR:
        if (vcl::isAccel(message.WParam, Caption()) && CanFocus()) {
            SetFocus();
            SetChecked(true);
            message.Result = 1;
        }
        return;
    case WM_GETDLGCODE:
        message.Result = DLGC_WANTARROWS;
        return;
    case WM_KEYDOWN:
        // Arrows move through the radio buttons of the same parent, checking as they go.
        if (TWinControl* p = Parent();
            p && (message.WParam == VK_DOWN || message.WParam == VK_UP ||
                  message.WParam == VK_LEFT || message.WParam == VK_RIGHT)) {
            std::vector<TRadioButton*> group;
            for (int i = 0; i < p->ControlCount(); ++i) {
                if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r->CanFocus()) {
                    group.push_back(r);
                }
            }
            // The wrap comes from the modulo: with 3 buttons, Up on the first gives (0 + 2) % 3 =
            // 2, the last, and Down on the last gives 0.
            const auto at = std::find(group.begin(), group.end(), this) - group.begin();
            const auto n = static_cast<std::ptrdiff_t>(group.size());
            const bool forward = message.WParam == VK_DOWN || message.WParam == VK_RIGHT;
            TRadioButton* next = group[static_cast<std::size_t>((at + (forward ? 1 : n - 1)) % n)];
            next->SetFocus();
            next->SetChecked(true);
            message.Result = 1;
            return;
        }
        break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        followHot(this, message.Msg, hot_, hotTrack_);
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(message);
}

void TRadioButton::Paint() {
    TCanvas* c = Canvas();
    const RECT all = ClientRect();
    fill(c, all, Color());
    const int size = 12;
    // The 12-pixel circle is centred vertically at the left edge, and the dot is a 4-pixel circle
    // at its middle.
    const int top = (Height() - size) / 2;
    const bool lit = hotTrack_ && hot_ && enabledWithParents();
    c->Pen()->SetColor(lit ? clHighlight : clBtnShadow);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(!enabledWithParents() ? clBtnFace : lit ? TColor(0xFFF4E8) : clWindow);
    c->Ellipse(0, top, size, top + size);
    if (checked_) {
        const TColor dot = enabledWithParents() ? clWindowText : clGrayText;
        c->Pen()->SetColor(dot);
        c->Brush()->SetColor(dot);
        c->Ellipse(4, top + 4, 8, top + 8);
    }
    c->Font()->Assign(Font());
    const SIZE s = c->TextExtent(vcl::shownCaption(Caption()));
    // The caption starts 5 pixels past the circle, and the focus rectangle hugs its measured
    // extent with a little margin.
    vcl::drawCaption(c, all, size + 5, Caption(), enabledWithParents());
    if (Focused()) {
        const int y = (Height() - s.cy) / 2;
        vcl::drawFocusRect(c, RECT{size + 3, y - 1, size + 7 + s.cx, y + s.cy + 1});
    }
}

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetParentColor(true);
}

void TGroupBox::Dispatch(TMessage& message) {
    // Its accelerator focuses the first control inside that takes the focus.
    if (message.Msg == CM_DIALOGCHAR && vcl::isAccel(message.WParam, Caption()) && CanFocus()) {
        // SelectNext(nullptr, ...) picks the first focusable control inside the group box.
        SelectNext(nullptr, true, true);
        message.Result = 1;
        return;
    }
    TCustomControl::Dispatch(message);
}

void TGroupBox::Paint() {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    const SIZE s = c->TextExtent(vcl::shownCaption(Caption()));
    // The frame's top edge sits at half the caption height, so the line runs through the middle of
    // the caption.
    const int top = s.cy / 2;
    // An etched frame: a shadow line with a highlight just inside and below it.
    c->Brush()->SetStyle(bsClear);
    c->Pen()->SetColor(clBtnShadow);
    c->Rectangle(0, top, Width() - 1, Height() - 1);
    c->Pen()->SetColor(clBtnHighlight);
    c->Rectangle(1, top + 1, Width(), Height());
    if (!Caption().empty()) {
        const RECT band{8, 0, 8 + s.cx, s.cy};
        // The caption band is filled with the box colour first to break the frame line behind the
        // text.
        fill(c, band, Color());
        vcl::drawCaption(c, band, 8, Caption(), enabledWithParents());
    }
}

TScrollBar::TScrollBar(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 121, 17);
    SetTabStop(true);
    // Clicks and double clicks are turned off; the bar reports through OnScroll and OnChange
    // instead.
    SetControlStyle((ControlStyle() | csOpaque) & ~unsigned(csDoubleClicks | csClickEvents));
}

void TScrollBar::SetKind(TScrollBarKind kind) {
    if (kind != kind_) {
        kind_ = kind;
        if (!(ComponentState() & csLoading)) {
            // Switching kind swaps width and height so a horizontal bar turns into a vertical one
            // of the same shape, except while loading, where the stored bounds already fit the
            // kind.
            SetBounds(Left(), Top(), Height(), Width());
        }
        Invalidate();
    }
}

void TScrollBar::SetParams(int position, int min, int max) {
    if (max < min) {
        throw EInvalidOperation(u"Scroll bar property out of range");
    }
    if (min != min_ || max != max_) {
        min_ = min;
        max_ = max;
        Invalidate();
    }
    // The position is re-clamped to the new range; OnChange fires only if it actually moves.
    SetPosition(position);
}

void TScrollBar::SetPosition(int v) {
    v = std::clamp(v, min_, max_);
    if (v != position_) {
        position_ = v;
        Invalidate();
        if (OnChange) {
            OnChange(this);
        }
    }
}

void TScrollBar::SetPageSize(int v) {
    if (v != pageSize_) {
        // The page can be at most the number of positions, max - min + 1.
        pageSize_ = std::clamp(v, 0, max_ - min_ + 1);
        Invalidate();
    }
}

// Each arrow button is as long as the bar is thick, but no more than half the length, so very
// short bars still fit both.
int TScrollBar::arrowSize() const {
    const int thickness = kind_ == sbHorizontal ? Height() : Width();
    return std::min(thickness, length() / 2);
}

// Computes the thumb's start and length along the bar. With length 100, arrows 17, range 0..99 and
// page 10: track 66, size max(8, 6) = 8, span 90, free 58, and position 45 gives start 17 + 58 *
// 45 / 90 = 46.
void TScrollBar::thumb(int& start, int& size) const {
    const int arrow = arrowSize();
    const int track = length() - 2 * arrow;
    const int range = max_ - min_ + 1;
    // With no page size the thumb is as long as an arrow button.
    size = pageSize_ > 0 ? std::max(8, track * pageSize_ / range) : std::min(arrow, track);
    size = std::min(size, track);
    const int span = std::max(1, max_ - min_ - std::max(pageSize_ - 1, 0));
    const int free = track - size;
    start = arrow + static_cast<int>(static_cast<long long>(free) *
                                     std::clamp(position_ - min_, 0, span) / span);
}

void TScrollBar::scroll(TScrollCode code, int position) {
    // A page-sized thumb cannot pass the end, so the highest position is max - (page - 1); with
    // max 99 and page 10 that is 90.
    const int top = max_ - std::max(pageSize_ - 1, 0);
    position = std::clamp(position, min_, std::max(min_, top));
    // OnScroll sees the clamped position before Position changes.
    if (OnScroll) {
        OnScroll(this, code, position);
    }
    if (code != scEndScroll) {
        // Every scroll other than the end one marks that a closing scEndScroll is owed.
        scrolled_ = true;
    }
    SetPosition(position);
}

void TScrollBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) {
        return;
    }
    const int a = along(x, y);
    const int arrow = arrowSize();
    int start = 0;
    int size = 0;
    thumb(start, size);
    if (a < arrow) {
        scroll(scLineUp, position_ - smallChange_);
    } else if (a >= length() - arrow) {
        scroll(scLineDown, position_ + smallChange_);
    } else if (a < start) {
        scroll(scPageUp, position_ - largeChange_);
    } else if (a >= start + size) {
        scroll(scPageDown, position_ + largeChange_);
    } else {
        // Pressing on the thumb starts a drag; dragOffset_ holds where on the thumb it was
        // grabbed, and -1 means no drag.
        dragOffset_ = a - start;
    }
}

void TScrollBar::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (dragOffset_ < 0) {
        return;
    }
    int start = 0;
    int size = 0;
    thumb(start, size);
    const int arrow = arrowSize();
    const int free = std::max(1, length() - 2 * arrow - size);
    const int span = std::max(0, max_ - min_ - std::max(pageSize_ - 1, 0));
    const int offset = std::clamp(along(x, y) - dragOffset_ - arrow, 0, free);
    // The thumb offset maps back to a position rounded to the nearest: with free 58 and span 90,
    // offset 29 gives (2610 + 29) / 58 = 45.
    scroll(scTrack,
           min_ + static_cast<int>((static_cast<long long>(offset) * span + free / 2) / free));
}

void TScrollBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    // Ending a drag sends scPosition for where it stopped, then scEndScroll because the drag's
    // scTrack calls set scrolled_.
    if (dragOffset_ >= 0) {
        dragOffset_ = -1;
        scroll(scPosition, position_);
    }
    if (scrolled_) {
        scrolled_ = false;
        scroll(scEndScroll, position_);
    }
}

void TScrollBar::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        scroll(scLineUp, position_ - smallChange_);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        scroll(scLineDown, position_ + smallChange_);
        break;
    case VK_PRIOR:
        scroll(scPageUp, position_ - largeChange_);
        break;
    case VK_NEXT:
        scroll(scPageDown, position_ + largeChange_);
        break;
    case VK_HOME:
        scroll(scTop, min_);
        break;
    case VK_END:
        scroll(scBottom, max_);
        break;
    default:
        return;
    }
    // Each handled key is a complete scroll on its own, so scEndScroll follows at once.
    scrolled_ = false;
    scroll(scEndScroll, position_);
    key = 0;
}

bool TScrollBar::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
    if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) {
        return true;
    }
    constexpr int notch = 120;
    // Partial notches carry over: two deltas of 60 make one notch, and the remainder keeps its
    // sign.
    wheelRest_ += wheelDelta;
    const int notches = wheelRest_ / notch;
    wheelRest_ %= notch;
    if (notches == 0) {
        return true;
    }
    // Turning the wheel away from the user moves towards Min.
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches > 0) {
            scroll(scLineUp, position_ - smallChange_);
        } else {
            scroll(scLineDown, position_ + smallChange_);
        }
    }
    scrolled_ = false;
    scroll(scEndScroll, position_);
    return true;
}

void TScrollBar::Dispatch(TMessage& message) {
    if (message.Msg == WM_GETDLGCODE) {
        message.Result = DLGC_WANTARROWS;
        return;
    }
    TCustomControl::Dispatch(message);
}

namespace {

// A solid triangle pointing up, down, left or right, centred in r.
void arrowGlyph(TCanvas* c, const RECT& r, int direction, TColor color) {
    // Draws n rows, n a quarter of the smaller side but at least 2, so a 17-pixel square gives 4
    // rows; row widths are 1, 3, 5, 7 pixels or the reverse.
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    const int n = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
    c->Pen()->SetColor(color);
    for (int i = 0; i < n; ++i) {
        const int reach = i;
        const int step = i - n / 2;
        switch (direction) {
        case 0: // up
            c->MoveTo(cx - reach, cy - n / 2 + i);
            c->LineTo(cx + reach + 1, cy - n / 2 + i);
            break;
        case 1: // down
            c->MoveTo(cx - (n - 1 - i), cy + step);
            c->LineTo(cx + (n - 1 - i) + 1, cy + step);
            break;
        case 2: // left
            c->MoveTo(cx - n / 2 + i, cy - reach);
            c->LineTo(cx - n / 2 + i, cy + reach + 1);
            break;
        default: // right
            c->MoveTo(cx + step, cy - (n - 1 - i));
            c->LineTo(cx + step, cy + (n - 1 - i) + 1);
            break;
        }
    }
}

} // namespace

void TScrollBar::Paint() {
    TCanvas* c = Canvas();
    const int arrow = arrowSize();
    int start = 0;
    int size = 0;
    thumb(start, size);
    const bool horizontal = kind_ == sbHorizontal;
    auto span = [&](int from, int to) {
        return horizontal ? RECT{from, 0, to, Height()} : RECT{0, from, Width(), to};
    };
    fill(c, span(arrow, length() - arrow), TColor(0xE8ECEE));
    const TColor glyph = enabledWithParents() ? clBtnText : clGrayText;
    RECT first = span(0, arrow);
    RECT last = span(length() - arrow, length());
    fill(c, bevel(c, first, false), clBtnFace);
    fill(c, bevel(c, last, false), clBtnFace);
    arrowGlyph(c, first, horizontal ? 2 : 0, glyph);
    arrowGlyph(c, last, horizontal ? 3 : 1, glyph);
    // The thumb is left out when disabled or when the range has a single position, leaving a bare
    // track.
    if (enabledWithParents() && size > 0 && max_ > min_) {
        fill(c, bevel(c, span(start, start + size), false), clBtnFace);
    }
}

// The scroll bar is owned by the list box and is its child; moving it calls SetTopIndex(), which
// sets the bar's position back to the same value, and that does not move it again.
TListBox::TListBox(TComponent* owner) : TCustomControl(owner), scrollBar_(new TScrollBar(this)) {
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    SetTabStop(true);
    SetControlStyle(ControlStyle() | csOpaque);
    scrollBar_->SetParent(this);
    scrollBar_->SetKind(sbVertical);
    scrollBar_->SetTabStop(false);
    scrollBar_->OnChange = [this](TObject*) {
        SetTopIndex(scrollBar_->Position());
    };
    updateScrollBar();
}

int TListBox::ItemHeight() const {
    // Two pixels more than the font's text height.
    return vcl::measureText(*Font(), u"Ag").cy + 2;
}

int TListBox::visibleLines() const {
    return std::max(1, (Height() - 4) / std::max(1, ItemHeight()));
}

void TListBox::updateScrollBar() {
    const int n = static_cast<int>(items_.size());
    const int lines = visibleLines();
    // The bar sits inside the 2-pixel frame at the right, 17 pixels wide, and shows only when
    // items outnumber visible lines; its maximum n - lines keeps the last page full, so 20 items
    // in 6 lines give 0..14.
    scrollBar_->SetBounds(Width() - 2 - 17, 2, 17, std::max(0, Height() - 4));
    scrollBar_->SetVisible(n > lines);
    scrollBar_->SetParams(topIndex_, 0, std::max(0, n - lines));
    scrollBar_->SetLargeChange(lines);
}

void TListBox::SetItems(std::vector<String> items) {
    items_ = std::move(items);
    // New items clear the selection and scroll back to the top.
    itemIndex_ = -1;
    topIndex_ = 0;
    updateScrollBar();
    Invalidate();
}

int TListBox::IndexOf(const String& text) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // The first case-insensitive match wins.
        if (platform::text::equalsNoCase(items_[i], text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TListBox::SetTopIndex(int index) {
    // The top index can reach only items minus visible lines, so the last page is always full.
    const int top =
        std::clamp(index, 0, std::max(0, static_cast<int>(items_.size()) - visibleLines()));
    if (top != topIndex_) {
        topIndex_ = top;
        scrollBar_->SetPosition(top);
        Invalidate();
    }
}

void TListBox::SetItemIndex(int index) {
    // An out-of-range index, from -2 down or from the count up, clears the selection rather than
    // failing.
    if (index < -1 || index >= static_cast<int>(items_.size())) {
        index = -1;
    }
    if (index == itemIndex_) {
        return;
    }
    itemIndex_ = index;
    // A new selection is scrolled into view, to the top line from above or to the bottom line from
    // below.
    if (index >= 0) {
        if (index < topIndex_) {
            SetTopIndex(index);
        } else if (index >= topIndex_ + visibleLines()) {
            SetTopIndex(index - visibleLines() + 1);
        }
    }
    Invalidate();
}

void TListBox::select(int index) {
    const int before = itemIndex_;
    // The index is clamped to the items, and a click is reported only when the selection actually
    // changes.
    SetItemIndex(std::clamp(index, 0, static_cast<int>(items_.size()) - 1));
    if (itemIndex_ != before) {
        DoClick();
    }
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && y >= 2) {
        // Rows start below the 2-pixel frame: y = 2 + 2 * ItemHeight() hits topIndex_ + 2; rows
        // past the last item are ignored.
        const int line = topIndex_ + (y - 2) / ItemHeight();
        if (line < static_cast<int>(items_.size())) {
            select(line);
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TListBox::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // With no items, navigation keys pass on unconsumed.
    if (items_.empty()) {
        return;
    }
    switch (key) {
    case VK_UP:
        select(itemIndex_ - 1);
        break;
    case VK_DOWN:
        select(itemIndex_ + 1);
        break;
    case VK_PRIOR:
        select(itemIndex_ - visibleLines());
        break;
    case VK_NEXT:
        select(itemIndex_ + visibleLines());
        break;
    case VK_HOME:
        select(0);
        break;
    case VK_END:
        select(static_cast<int>(items_.size()) - 1);
        break;
    default:
        return;
    }
    key = 0;
}

bool TListBox::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
    if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) {
        return true;
    }
    // Every 40 units of delta is a line, so one 120-unit notch away from the user scrolls up three
    // lines.
    SetTopIndex(topIndex_ - wheelDelta / 40);
    return true;
}

void TListBox::Dispatch(TMessage& message) {
    if (message.Msg == WM_GETDLGCODE) {
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    }
    TCustomControl::Dispatch(message);
    // Size and font changes alter the visible lines, so the scroll bar is refitted after the base
    // handler has processed them.
    if (message.Msg == WM_SIZE || message.Msg == CM_FONTCHANGED) {
        updateScrollBar();
    }
}

void TListBox::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    Frame3D(c, r, cl3DDkShadow, cl3DLight, 1);
    fill(c, r, Color());
    if (scrollBar_->Visible()) {
        // When the scroll bar shows, the item rows stop at its left edge.
        r.right -= scrollBar_->Width();
    }
    c->Font()->Assign(Font());
    const int h = ItemHeight();
    for (int i = topIndex_, y = r.top; i < static_cast<int>(items_.size()) && y < r.bottom;
         ++i, y += h) {
        // The last row is cut off at the bottom of the field rather than drawn past it.
        const RECT line{r.left, y, r.right, std::min(y + h, static_cast<int>(r.bottom))};
        const bool selected = i == itemIndex_;
        if (selected) {
            fill(c, line, clHighlight);
        }
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(selected ? clHighlightText : Font()->Color());
        c->TextRect(line, line.left + 2, y + 1, items_[static_cast<std::size_t>(i)]);
        if (selected && Focused()) {
            vcl::drawFocusRect(c, line);
        }
    }
}
