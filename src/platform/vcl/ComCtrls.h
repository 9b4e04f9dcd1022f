#pragma once
// The page control: tabs along the top, one tab sheet shown at a time.

#include "platform/vcl/Controls.h"

class TPageControl;

class TTabSheet : public TCustomControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    String ClassName() const override { return u"TTabSheet"; }
    TPageControl* PageControl() const { return pageControl_; }
    // Puts the sheet on a page control, which becomes its parent.
    void SetPageControl(TPageControl* control);
    int PageIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    void SetParent(TWinControl* parent) override;

protected:
    void TextChanged() override;
    void EnabledChanged() override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
};

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

class TPageControl : public TCustomControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    String ClassName() const override { return u"TPageControl"; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    TTabSheet* ActivePage() const { return active_; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int v);
    // The area the sheets fill, in client coordinates.
    RECT DisplayRect() const;
    // The tab of a sheet, in client coordinates; empty for hidden tabs. The active tab stands
    // higher and wider than this, over its neighbours.
    RECT tabRect(const TTabSheet* page) const;
    // Selects the next (or previous) enabled sheet, wrapping.
    void SelectNextPage(bool goForward);
    void Paint() override;
    void Dispatch(TMessage& message) override;

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;

private:
    friend class TTabSheet;
    void insertPage(TTabSheet* page);
    void removePage(TTabSheet* page);
    void placeSheets();
    // Changes the page as a user does: asks OnChanging, then raises OnChange.
    void changeTo(TTabSheet* page);

    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
    int tabHeight_ = 0;
};
