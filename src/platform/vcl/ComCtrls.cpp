/*
 * Implements the page control and its tab sheets. A sheet joins a control through SetPageControl,
 * or by being parented to one, which adds it to the control's page list. The control sizes every
 * sheet to its display rectangle, shows the active one and hides the rest. Tabs are laid out left
 * to right from measured captions and painted along the top band. A click, an arrow key, Ctrl+Tab
 * or an accelerator turns pages through changeTo, where OnChanging can refuse before OnChange
 * fires. Sheet and control point at each other, so each clears the other's link when it is
 * destroyed.
 */
#include "platform/vcl/ComCtrls.h"

#include "platform/vcl/StdCtrls.h"

#include <algorithm>

// The sheet is hidden until its page control makes it active.
TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
    SetVisible(false);
    SetControlStyle(ControlStyle() | csAcceptsControls);
}

// Leaving the control's list keeps the control from holding a dead sheet, and picks a new active
// page if this one was active.
TTabSheet::~TTabSheet() {
    if (pageControl_) {
        pageControl_->removePage(this);
    }
}

// The old control lets go first, so a sheet is never in two page lists. TWinControl::SetParent is
// called directly because this class's SetParent would route back here.
void TTabSheet::SetPageControl(TPageControl* control) {
    if (control == pageControl_) {
        return;
    }
    if (pageControl_) {
        pageControl_->removePage(this);
    }
    pageControl_ = control;
    TWinControl::SetParent(control);
    if (control) {
        control->insertPage(this);
    }
}

void TTabSheet::SetParent(TWinControl* parent) {
    // Parenting to a page control is the same as SetPageControl. Any other parent takes the sheet
    // out of its page list.
    if (auto* pages = dynamic_cast<TPageControl*>(parent)) {
        SetPageControl(pages);
        return;
    }
    if (pageControl_) {
        pageControl_->removePage(this);
        pageControl_ = nullptr;
    }
    TWinControl::SetParent(parent);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) {
        return -1;
    }
    // The index counts hidden tabs as well.
    const auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetTabVisible(bool v) {
    if (v != tabVisible_) {
        tabVisible_ = v;
        if (pageControl_) {
            pageControl_->Invalidate();
        }
    }
}

void TTabSheet::TextChanged() {
    if (pageControl_) {
        pageControl_->Invalidate();
    }
}

void TTabSheet::EnabledChanged() {
    TCustomControl::EnabledChanged();
    if (pageControl_) {
        pageControl_->Invalidate();
    }
}

// csOpaque is set because Paint fills the whole client area itself, so paintTree does not erase
// the background first.
TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
}

TPageControl::~TPageControl() {
    // The sheets are destroyed as children after this; they must not call back.
    for (TTabSheet* p : pages_) {
        p->pageControl_ = nullptr;
    }
    pages_.clear();
    active_ = nullptr;
}

void TPageControl::insertPage(TTabSheet* page) {
    pages_.push_back(page);
    // The sheet fits the display area at once, before any later resize.
    page->SetBounds(DisplayRect().left, DisplayRect().top, DisplayRect().right - DisplayRect().left,
                    DisplayRect().bottom - DisplayRect().top);
    // Only the first sheet added becomes active; later ones arrive hidden.
    if (!active_) {
        SetActivePage(page);
    } else {
        page->Hide();
    }
    Invalidate();
}

// Sheets not in the list are ignored. When the active sheet goes, the sheet now at its index
// becomes active, or the last one if it was at the end: removing index 2 of 3 activates the new
// index 1.
void TPageControl::removePage(TTabSheet* page) {
    const auto at = std::find(pages_.begin(), pages_.end(), page);
    if (at == pages_.end()) {
        return;
    }
    const auto index = at - pages_.begin();
    pages_.erase(at);
    if (active_ == page) {
        active_ = nullptr;
        if (!pages_.empty()) {
            const auto next = std::min<std::ptrdiff_t>(index, std::ssize(pages_) - 1);
            SetActivePage(pages_[static_cast<std::size_t>(next)]);
        }
    }
    Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // Sheets of another control are refused. The new page is placed, shown and raised before the
    // old one is hidden.
    if (page == active_ || (page && page->PageControl() != this)) {
        return;
    }
    TTabSheet* old = active_;
    active_ = page;
    if (page) {
        const RECT d = DisplayRect();
        page->SetBounds(d.left, d.top, d.right - d.left, d.bottom - d.top);
        page->Show();
        page->BringToFront();
    }
    if (old) {
        // The focus does not stay on a page that goes out of sight.
        if (old->holdsFocus() && CanFocus()) {
            SetFocus();
        }
        old->Hide();
    }
    Invalidate();
}

int TPageControl::ActivePageIndex() const {
    return active_ ? active_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
    // An index out of range clears the active page.
    SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)]
                                                    : nullptr);
}

void TPageControl::SetTabHeight(int v) {
    // Zero makes the band follow the font; negative heights are ignored.
    if (v != tabHeight_ && v >= 0) {
        tabHeight_ = v;
        placeSheets();
        Invalidate();
    }
}

namespace {

// The band height is the set height, or the font's text height plus 6 when no height is set.
int tabBandHeight(const TPageControl* control, int tabHeight) {
    return tabHeight > 0 ? tabHeight : vcl::measureText(*control->Font(), u"Ag").cy + 6;
}

// How far the active tab stands out: above the others, and over its neighbours at each side.
constexpr int raisedBy = 3;
constexpr int widenedBy = 2;

} // namespace

RECT TPageControl::DisplayRect() const {
    const int th = tabBandHeight(this, tabHeight_);
    // A 4-pixel border below the tab band, never inverted. For a 289 by 193 control with a
    // 20-pixel band this gives {4, 24, 285, 189}.
    return RECT{4, th + 4, std::max(4, Width() - 4), std::max(th + 4, Height() - 4)};
}

// Tabs start widenedBy pixels in, and each is as wide as its caption plus 12. Hidden tabs take no
// room, so a tab's place depends on every visible tab before it. Captions 30 and 40 wide give tabs
// from 2 to 44 and from 44 to 96.
RECT TPageControl::tabRect(const TTabSheet* page) const {
    const int th = tabBandHeight(this, tabHeight_);
    int x = widenedBy;
    for (const TTabSheet* p : pages_) {
        if (!p->TabVisible()) {
            if (p == page) {
                return RECT{0, 0, 0, 0};
            }
            continue;
        }
        const int w = vcl::measureText(*Font(), vcl::shownCaption(p->Caption())).cx + 12;
        if (p == page) {
            return RECT{x, raisedBy, x + w, th + 2};
        }
        x += w;
    }
    return RECT{0, 0, 0, 0};
}

void TPageControl::placeSheets() {
    const RECT d = DisplayRect();
    for (TTabSheet* p : pages_) {
        p->SetBounds(d.left, d.top, d.right - d.left, d.bottom - d.top);
    }
}

void TPageControl::changeTo(TTabSheet* page) {
    // A null or disabled page, or the one already active, is no change. OnChanging gets allow as
    // true and can set it false to keep the current page.
    if (page == active_ || !page || !page->Enabled()) {
        return;
    }
    bool allow = true;
    if (OnChanging) {
        OnChanging(this, allow);
    }
    if (!allow) {
        return;
    }
    SetActivePage(page);
    if (OnChange) {
        OnChange(this);
    }
}

// Starts from the active index, or 0 when none is active, and tries every other sheet once,
// wrapping. The double modulo keeps backward steps positive: going back from 0 of 4 gives 3.
// Nothing changes if no other sheet is visible and enabled.
void TPageControl::SelectNextPage(bool goForward) {
    const auto n = std::ssize(pages_);
    if (n == 0) {
        return;
    }
    const auto start = std::max<std::ptrdiff_t>(ActivePageIndex(), 0);
    for (std::ptrdiff_t step = 1; step < n; ++step) {
        TTabSheet* p =
            pages_[static_cast<std::size_t>(((start + (goForward ? step : -step)) % n + n) % n)];
        if (p->TabVisible() && p->Enabled()) {
            changeTo(p);
            return;
        }
    }
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        // Clicks are tested against the unraised tab rects. The base handler still runs
        // afterwards, so OnMouseDown fires as well.
        for (TTabSheet* p : pages_) {
            const RECT r = tabRect(p);
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                changeTo(p);
                break;
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TPageControl::KeyDown(WORD& key, TShiftState shift) {
    // The key handler runs first; if it zeroes the key, the pages do not turn. Otherwise left and
    // right turn pages and the key is used up.
    TCustomControl::KeyDown(key, shift);
    if (key == VK_RIGHT || key == VK_LEFT) {
        SelectNextPage(key == VK_RIGHT);
        key = 0;
    }
}

void TPageControl::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_GETDLGCODE:
        message.Result = DLGC_WANTARROWS;
        return;
    case CM_DIALOGKEY:
        // Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is inside.
        if (message.WParam == VK_TAB && (vcl::keyboardShift() & ssCtrl) && holdsFocus()) {
            SelectNextPage(!(vcl::keyboardShift() & ssShift));
            message.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR:
        // An accelerator in a visible, enabled tab's caption turns to that page, but only if the
        // control can take the focus.
        for (TTabSheet* p : pages_) {
            if (p->TabVisible() && p->Enabled() && vcl::isAccel(message.WParam, p->Caption()) &&
                CanFocus()) {
                changeTo(p);
                message.Result = 1;
                return;
            }
        }
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(message);
    // Sheets are placed after the base class has handled the new size or font, since the display
    // rect depends on both.
    if (message.Msg == WM_SIZE || message.Msg == CM_FONTCHANGED) {
        placeSheets();
    }
}

void TPageControl::Paint() {
    TCanvas* c = Canvas();
    const int th = tabBandHeight(this, tabHeight_);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    // The body starts 2 pixels below the band and is framed twice, outer edge then inner edge, for
    // a 3D border.
    RECT body{0, th + 2, Width(), Height()};
    Frame3D(c, body, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(c, body, cl3DLight, clBtnShadow, 1);
    c->Font()->Assign(Font());
    const auto line = [c](TColor color, int x0, int y0, int x1, int y1) {
        c->Pen()->SetColor(color);
        c->MoveTo(x0, y0);
        c->LineTo(x1, y1);
    };
    // A tab is raised like a button with its lower edge open; the active one stands higher and
    // wider, over its neighbours, and its face runs on into the page's, so the two are one.
    const auto drawTab = [&](const TTabSheet* p, bool active) {
        RECT r = tabRect(p);
        if (active) {
            // The active tab reaches the top edge, raisedBy above the others, and widenedBy
            // further out on each side.
            r = RECT{r.left - widenedBy, 0, r.right + widenedBy, r.bottom};
        }
        // The active tab's face reaches 2 pixels lower and covers the body's top frame lines under
        // it.
        const int bottom = active ? r.bottom + 2 : r.bottom;
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(RECT{r.left, r.top, r.right, bottom});
        line(clBtnHighlight, r.left, bottom, r.left, r.top + 2);
        line(clBtnHighlight, r.left, r.top + 2, r.left + 2, r.top);
        line(clBtnHighlight, r.left + 2, r.top, r.right - 2, r.top);
        line(cl3DLight, r.left + 1, bottom, r.left + 1, r.top + 2);
        line(cl3DLight, r.left + 2, r.top + 1, r.right - 2, r.top + 1);
        line(cl3DDkShadow, r.right - 2, r.top + 1, r.right - 1, r.top + 2);
        line(cl3DDkShadow, r.right - 1, r.top + 2, r.right - 1, bottom);
        line(clBtnShadow, r.right - 2, r.top + 2, r.right - 2, bottom);
        const String caption = vcl::shownCaption(p->Caption());
        const int w = c->TextWidth(caption);
        const RECT text{r.left, r.top + 1, r.right, r.bottom};
        // The caption is centred in the tab and drawn with the sheet's enabled state, including
        // its parents'.
        vcl::drawCaption(c, text, (r.left + r.right - w) / 2, p->Caption(),
                         p->enabledWithParents());
        if (active && Focused()) {
            const int h = c->TextHeight(caption);
            const int y = (text.top + text.bottom - h) / 2;
            vcl::drawFocusRect(c, RECT{(r.left + r.right - w) / 2 - 2, y - 1,
                                       (r.left + r.right + w) / 2 + 3, y + h + 1});
        }
    };
    // Inactive tabs are drawn first and the active one last, so it paints over its neighbours'
    // edges.
    for (const TTabSheet* p : pages_) {
        if (p->TabVisible() && p != active_) {
            drawTab(p, false);
        }
    }
    if (active_ && active_->TabVisible()) {
        drawTab(active_, true);
    }
}
