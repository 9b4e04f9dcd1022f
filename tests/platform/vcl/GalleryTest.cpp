/*
 * Builds a dialog-like form whose controls appear in normal, disabled, checked, focused, selected
 * and hot-tracked states, saves three pictures of it, and checks single pixels where each look
 * must show. The controls are labels, a page control with a disabled page, edits, a spin edit,
 * grouped radio buttons, panels, scroll bars and buttons. Coordinates given to pixel are in the
 * form's client space, so controls that sit on a page are located through windowOrigin.
 */
#include "VclTestSupport.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace {

using vcl_test::HeadlessTest;
using vcl_test::picturePath;
using vcl_test::place;

// Every dialog control in its states, on the fonts the settings dialog asks for.
TEST_F(HeadlessTest, GalleryOfDialogControls) {
    TForm* form = makeForm(480, 330);
    form->Font()->SetName(u"Verdana");
    form->Font()->SetHeight(-13);
    form->Font()->SetStyle(fsBold);

    auto* version = place<TLabel>(form, 8, 6, 0, 0, u"Version : gallery");
    (void)version;
    auto* pages = place<TPageControl>(form, 8, 26, 300, 200, u"");
    // Style 0 clears the bold the page control would otherwise take from the form.
    pages->Font()->SetStyle(0);
    pages->SetTabHeight(22);
    auto* first = new TTabSheet(form);
    first->SetPageControl(pages);
    first->SetCaption(u"Directory");
    auto* second = new TTabSheet(form);
    second->SetPageControl(pages);
    second->SetCaption(u"Language");
    auto* off = new TTabSheet(form);
    off->SetPageControl(pages);
    off->SetCaption(u"Tablet");
    // The Tablet page is disabled but still gets a tab; how it looks when shown is checked at the
    // end.
    off->SetEnabled(false);

    place<TLabel>(first, 8, 10, 0, 0, u"Color");
    auto* edit = place<TEdit>(first, 60, 6, 200, 21, u"");
    edit->SetText(u"C:\\Brivonne\\Fabrisk4.0\\Color");
    auto* font = place<TStaticText>(first, 60, 36, 160, 21, u"MS Sans Serif");
    font->SetBorderStyle(sbsSunken);
    place<TButton>(first, 226, 36, 34, 21, u"...");
    auto* selected = place<TEdit>(first, 60, 66, 200, 21, u"");
    selected->SetText(u"selected text");
    auto* spin = place<TSpinEdit>(first, 60, 96, 80, 21, u"");
    spin->SetMinValue(0);
    spin->SetMaxValue(1000);
    spin->SetValue(160);
    auto* disabledEdit = place<TEdit>(first, 150, 96, 110, 21, u"");
    disabledEdit->SetText(u"disabled");
    disabledEdit->SetEnabled(false);
    auto* group = place<TGroupBox>(first, 8, 124, 280, 44, u" Max Normal Pressure ");
    auto* r1 = place<TRadioButton>(group, 8, 18, 70, 17, u"READ");
    r1->SetChecked(true);
    place<TRadioButton>(group, 90, 18, 80, 17, u"MERGE");
    auto* r3 = place<TRadioButton>(group, 180, 18, 90, 17, u"Disabled");
    r3->SetEnabled(false);

    auto* raised = place<TPanel>(form, 320, 30, 150, 40, u"Raised panel");
    (void)raised;
    auto* flat = place<TPanel>(form, 320, 80, 150, 40, u"Flat border");
    flat->SetBevelOuter(bvNone);
    flat->SetBorderStyle(bsSingle);
    flat->SetColor(clWhite);
    auto* lowered = place<TPanel>(form, 320, 130, 150, 40, u"");
    lowered->SetBevelOuter(bvLowered);
    // The hidden panel shares the lowered panel's bounds, so only the lowered one may show in the
    // picture.
    auto* hidden = place<TPanel>(form, 320, 130, 150, 40, u"hidden");
    hidden->Hide();
    auto* sb = place<TScrollBar>(form, 320, 180, 150, 17, u"");
    // Sets position 30 within a range of 0 to 100, and a page of 20 sizes the thumb.
    sb->SetParams(30, 0, 100);
    sb->SetPageSize(20);
    auto* vsb = place<TScrollBar>(form, 452, 200, 17, 120, u"");
    vsb->SetKind(sbVertical);
    // The bounds are given again after the kind changes, so the bar is 17 wide and 120 tall.
    vsb->SetBounds(452, 200, 17, 120);
    vsb->SetPosition(80);

    auto* ok = place<TButton>(form, 230, 290, 90, 22, u"O.K");
    ok->SetDefault(true);
    ok->Font()->SetStyle(0);
    auto* cancel = place<TButton>(form, 330, 290, 90, 22, u"Cancel");
    cancel->Font()->SetStyle(0);
    cancel->SetHotTrack(true);
    auto* disabledButton = place<TButton>(form, 130, 290, 90, 22, u"Disabled");
    disabledButton->SetEnabled(false);
    place<TLabel>(form, 8, 240, 0, 0, u"DPI")->Font()->SetHeight(-24);

    selected->SetFocus();
    selected->SetSelStart(0);
    // Selects the first 8 characters, the word selected.
    selected->SetSelLength(8);
    vcl::input::mouseMove(cancel, 10, 10); // hot-tracked

    ASSERT_TRUE(vcl::savePicture(form, picturePath("vcl-gallery.png")));
    // What a user sees: the form's colour at the corner, the edit's white inside, and the
    // raised panel's highlight edge.
    EXPECT_EQ(pixel(form, 2, 300), ColorToRGB(clBtnFace));
    const POINT e = edit->windowOrigin();
    EXPECT_EQ(pixel(form, e.x + 195, e.y + 10), RGB(255, 255, 255));
    // (320, 30) is the raised panel's top-left corner and is lit white. (469, 69) is its
    // bottom-right corner, 320 + 150 - 1 and 30 + 40 - 1, and is in shadow.
    EXPECT_EQ(pixel(form, 320, 30), RGB(255, 255, 255));
    EXPECT_EQ(pixel(form, 469, 69), ColorToRGB(clBtnShadow));
    // The active tab stands above the others and runs on into its page; the others sit on the
    // page's top edge.
    const POINT p = pages->windowOrigin();
    const RECT active = pages->tabRect(first);
    const RECT inactive = pages->tabRect(second);
    // tabRect is relative to the page control, so adding the control's origin gives form
    // coordinates for each tab's middle column.
    const int activeMiddle = p.x + (active.left + active.right) / 2;
    const int inactiveMiddle = p.x + (inactive.left + inactive.right) / 2;
    // On the control's top row the active tab's highlight shows, while the lower inactive tab
    // leaves the form colour; the inactive tab's own top row is white.
    EXPECT_EQ(pixel(form, activeMiddle, p.y), RGB(255, 255, 255));
    EXPECT_EQ(pixel(form, inactiveMiddle, p.y), ColorToRGB(clBtnFace));
    EXPECT_EQ(pixel(form, inactiveMiddle, p.y + inactive.top), RGB(255, 255, 255));
    // Twenty pixels right of each tab's middle, the active tab's bottom row is face-coloured
    // because it opens into the page, while the inactive tab's bottom row is the page's white top
    // edge.
    EXPECT_EQ(pixel(form, activeMiddle + 20, p.y + active.bottom), ColorToRGB(clBtnFace));
    EXPECT_EQ(pixel(form, inactiveMiddle + 20, p.y + inactive.bottom), RGB(255, 255, 255));
    // The focus rectangle of a button and a page control's second page.
    ok->SetFocus();
    pages->SetActivePage(second);
    place<TRadioButton>(second, 10, 10, 100, 17, u"English")->SetChecked(true);
    place<TRadioButton>(second, 10, 34, 100, 17, u"Korean");
    ASSERT_TRUE(vcl::savePicture(form, picturePath("vcl-gallery-2.png")));

    // A disabled page shown by the program greys everything on it, and accelerators show.
    auto* pen = place<TLabel>(off, 8, 10, 0, 0, u"&Pen name");
    place<TEdit>(off, 100, 6, 150, 21, u"")->SetText(u"Studio Pad");
    place<TRadioButton>(off, 8, 40, 120, 17, u"&Pressure")->SetChecked(true);
    place<TButton>(off, 8, 70, 80, 24, u"&Reset");
    place<TButton>(form, 30, 290, 90, 22, u"&Apply");
    pages->SetActivePage(off);
    ASSERT_TRUE(vcl::savePicture(form, picturePath("vcl-gallery-3.png")));
    const POINT at = pen->windowOrigin();
    int ink = 0;
    int grey = 0;
    // Counts the label's black and grey-text pixels: on the disabled page no pixel may be black
    // and more than ten must be grey.
    for (int y = 0; y < pen->Height(); ++y) {
        for (int x = 0; x < pen->Width(); ++x) {
            const COLORREF c = pixel(form, at.x + x, at.y + y);
            ink += c == RGB(0, 0, 0);
            grey += c == ColorToRGB(clGrayText);
        }
    }
    EXPECT_EQ(ink, 0);
    EXPECT_GT(grey, 10);
}

} // namespace
