/*
 * Exercises the headless control layer with two test controls: Swatch, a graphic control that
 * counts its paints and logs some messages, and Pad, a windowed tab stop that asks for arrow and
 * character keys. Each test builds a form with makeForm and parents controls to it. It then drives
 * the form through Perform, the vcl::input helpers or the message loop, and reads back results.
 * These are the log vectors, focus, bounds or pixels read from the form, and they check dispatch,
 * clipping, paint coalescing, mouse capture, tab order, ownership, Ctl3D inheritance and
 * alignment.
 */
#include "VclTestSupport.h"

#include <string>
#include <vector>

namespace {

using vcl_test::HeadlessTest;
namespace input = vcl::input;

// A graphic control that fills itself and records what reaches it.
class Swatch : public TGraphicControl {
public:
    explicit Swatch(TComponent* owner) : TGraphicControl(owner) {}
    // Each call is counted so tests can compare paint totals. The whole client rectangle is filled
    // with the control's own colour, so pixel checks can find exactly where it was drawn.
    void Paint() override {
        ++paints;
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(ClientRect());
    }
    // Message 0x7FF0 is consumed here with Result 1 and never reaches the base class. Enter, leave
    // and Ctl3D changes are only logged and still passed on, so their default handling runs.
    void Dispatch(TMessage& message) override {
        if (message.Msg == 0x7FF0) {
            packets.push_back(static_cast<int>(message.WParam));
            message.Result = 1;
            return;
        }
        if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
            log.push_back(message.Msg == CM_MOUSEENTER ? "enter" : "leave");
        }
        if (message.Msg == CM_CTL3DCHANGED) {
            log.push_back("3d");
        }
        TGraphicControl::Dispatch(message);
    }
    int paints = 0;
    // WParam of each 0x7FF0 message, in arrival order.
    std::vector<int> packets;
    // "enter", "leave" and "3d" entries in the order the messages arrived.
    std::vector<std::string> log;
};

// A windowed tab stop drawn as a black-framed rectangle filled with its colour; the tab-order,
// wheel and alignment tests use it.
class Pad : public TCustomControl {
public:
    explicit Pad(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    void Paint() override {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->Pen()->SetColor(clBlack);
        Canvas()->Rectangle(ClientRect());
    }
    void Dispatch(TMessage& message) override {
        // Answering with arrows and characters keeps arrow keys from being taken as dialog
        // navigation; the tab-order test relies on VK_LEFT reaching OnKeyDown.
        if (message.Msg == WM_GETDLGCODE) {
            message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return;
        }
        TCustomControl::Dispatch(message);
    }
};

TEST_F(HeadlessTest, DispatchByNumberReachesOverridesAndDefaults) {
    TForm* form = makeForm();
    auto* swatch = new Swatch(form);
    swatch->SetParent(form);
    // Perform returns the message's Result, here the 1 set by Swatch's override.
    EXPECT_EQ(swatch->Perform(0x7FF0, 42, 0), 1);
    EXPECT_EQ(swatch->packets, std::vector<int>{42});
    // Unknown numbers end in the default handler and answer 0.
    EXPECT_EQ(swatch->Perform(WM_USER + 7, 1, 2), 0);
    // The free function goes through the same dispatch and gets the same answer.
    EXPECT_EQ(vcl::perform(swatch, 0x7FF0, 5, 0), 1);
}

TEST_F(HeadlessTest, GraphicAndWindowedChildrenPaintAtTheirOriginsClippedToThemselves) {
    TForm* form = makeForm(120, 80);
    form->SetColor(clWhite);
    auto* pad = new Pad(form);
    pad->SetParent(form);
    pad->SetBounds(60, 10, 40, 40);
    pad->SetColor(clBlue);
    auto* swatch = new Swatch(form);
    swatch->SetParent(pad);
    swatch->SetBounds(30, 30, 30, 30); // reaches past the pad: must be cut at its edge
    swatch->SetColor(clRed);
    auto* under = new Swatch(form);
    under->SetParent(form);
    under->SetBounds(5, 5, 20, 20);
    under->SetColor(clLime);

    EXPECT_EQ(pixel(form, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixel(form, 5, 5), RGB(0, 255, 0));
    EXPECT_EQ(pixel(form, 24, 24), RGB(0, 255, 0));
    // The lime swatch covers 5..24 on each axis, so (25,25) is the first pixel past it and shows
    // the form's white.
    EXPECT_EQ(pixel(form, 25, 25), RGB(255, 255, 255));
    EXPECT_EQ(pixel(form, 60, 10), RGB(0, 0, 0)); // the pad's frame
    EXPECT_EQ(pixel(form, 70, 20), RGB(0, 0, 255));
    // The red swatch sits at form (90,40) and would span to (119,69), but the pad ends at (99,49).
    // (95,45) is inside both and is red, while (100,50) and (105,55) are inside the swatch's
    // bounds but outside the pad, so they stay white.
    EXPECT_EQ(pixel(form, 95, 45), RGB(255, 0, 0));
    EXPECT_EQ(pixel(form, 100, 50), RGB(255, 255, 255));
    EXPECT_EQ(pixel(form, 105, 55), RGB(255, 255, 255));
}

TEST_F(HeadlessTest, InvalidationsCoalesceIntoOnePaintServedByTheLoop) {
    TForm* form = makeForm();
    auto* swatch = new Swatch(form);
    swatch->SetParent(form);
    swatch->SetBounds(10, 10, 20, 20);
    // Lets the first paints happen so that before counts only what follows.
    Application->ProcessMessages();
    const int before = swatch->paints;
    swatch->Invalidate();
    swatch->Invalidate();
    swatch->SetColor(clRed);
    // Two invalidations and a colour change only queue work; nothing is painted until the loop
    // runs.
    EXPECT_EQ(swatch->paints, before);
    Application->ProcessMessages();
    // All three requests merge into a single paint.
    EXPECT_EQ(swatch->paints, before + 1);
    // Repaint paints at once, without waiting for the loop.
    swatch->Repaint();
    EXPECT_EQ(swatch->paints, before + 2);
    // A hidden control is not painted, and its old place shows the form again.
    form->SetColor(clWhite);
    swatch->Hide();
    Application->ProcessMessages();
    EXPECT_EQ(swatch->paints, before + 2);
    EXPECT_EQ(pixel(form, 15, 15), RGB(255, 255, 255));
}

TEST_F(HeadlessTest, MouseGoesToTheControlUnderItWithCaptureClickAndEnterLeave) {
    TForm* form = makeForm();
    auto* swatch = new Swatch(form);
    swatch->SetParent(form);
    swatch->SetBounds(20, 20, 40, 40);
    std::vector<std::string> events;
    swatch->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        events.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," +
                         std::to_string(y) + ((s & ssLeft) ? " left" : ""));
    };
    swatch->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    swatch->OnClick = [&](TObject*) {
        events.push_back("click");
    };
    int formClicks = 0;
    form->OnClick = [&](TObject*) {
        ++formClicks;
    };

    input::click(swatch, 5, 6);
    // The click event comes before OnMouseUp; button 0 with ssLeft set is the left button.
    EXPECT_EQ(events, (std::vector<std::string>{"down 0 5,6 left", "click", "up 5,6"}));
    EXPECT_EQ(swatch->log, std::vector<std::string>{"enter"});

    // Pressed inside, released outside: the capture keeps the messages, but no click.
    events.clear();
    input::mouseDown(swatch, 5, 5);
    // The form point (150,100) is (130,80) in the swatch at (20,20). The captured release
    // therefore reaches the swatch in its own coordinates, as the expected "up 130,80" shows.
    input::mouseMove(form, 150, 100, MK_LBUTTON);
    input::mouseUp(form, 150, 100);
    EXPECT_EQ(events, (std::vector<std::string>{"down 0 5,5 left", "up 130,80"}));
    EXPECT_EQ(formClicks, 0);
    // A plain move after the capture ended is what produces the leave.
    input::mouseMove(form, 150, 100);
    EXPECT_EQ(swatch->log, (std::vector<std::string>{"enter", "leave"}));

    // Disabled controls pass the mouse to their parent.
    swatch->SetEnabled(false);
    events.clear();
    input::click(swatch, 5, 5);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(formClicks, 1);
}

TEST_F(HeadlessTest, WheelGoesUpTheParentsUntilHandled) {
    TForm* form = makeForm();
    auto* pad = new Pad(form);
    pad->SetParent(form);
    pad->SetBounds(10, 10, 50, 50);
    int seen = 0;
    form->OnMouseWheel = [&](TObject*, TShiftState, int delta, POINT, bool& handled) {
        seen = delta;
        handled = true;
    };
    // The pad has no wheel handler, so the form's handler receives the delta.
    input::wheel(pad, 5, 5, -120);
    EXPECT_EQ(seen, -120);
}

TEST_F(HeadlessTest, TabMovesFocusInTabOrderWithEnterAndExit) {
    TForm* form = makeForm();
    std::vector<std::string> log;
    Pad* pads[3];
    for (int i = 0; i < 3; ++i) {
        pads[i] = new Pad(form);
        pads[i]->SetParent(form);
        pads[i]->SetBounds(10 + 40 * i, 10, 30, 30);
        const std::string name = std::to_string(i);
        pads[i]->OnEnter = [&log, name](TObject*) {
            log.push_back("enter " + name);
        };
        pads[i]->OnExit = [&log, name](TObject*) {
            log.push_back("exit " + name);
        };
    }
    // Tab order 0 puts pads[1] first, giving the order 1, 0, 2.
    pads[1]->SetTabOrder(0);
    pads[2]->SetEnabled(false);
    pads[0]->SetFocus();
    // Drops the enter and exit caused by the initial SetFocus, so the log holds only the three Tab
    // moves.
    log.clear();
    input::key(form, VK_TAB);
    EXPECT_TRUE(pads[1]->Focused());
    input::key(form, VK_TAB);
    EXPECT_TRUE(pads[0]->Focused()); // the disabled one is skipped, the list wraps
    input::key(form, VK_TAB, ssShift);
    EXPECT_TRUE(pads[1]->Focused());
    // Each move logs the old control's exit before the new one's enter.
    EXPECT_EQ(log, (std::vector<std::string>{"exit 0", "enter 1", "exit 1", "enter 0", "exit 0",
                                             "enter 1"}));
    // A click on a tab stop takes the focus.
    input::click(pads[0]);
    EXPECT_EQ(form->ActiveControl(), pads[0]);
    // A disabled control refuses focus with an exception rather than being skipped.
    EXPECT_THROW(pads[2]->SetFocus(), EInvalidOperation);
    // Keys reach the focused control.
    WORD got = 0;
    pads[0]->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        got = key;
    };
    input::key(form, VK_LEFT);
    EXPECT_EQ(got, VK_LEFT);
}

TEST_F(HeadlessTest, OwnersFreeTheirComponentsAndReferencesAreDropped) {
    // The form has no owner, so the test deletes it itself at the end.
    auto* form = new TForm(nullptr);
    auto* popup = new TComponent(form);
    popup->SetName(u"Popup1");
    auto* swatch = new Swatch(form);
    swatch->SetName(u"Swatch1");
    swatch->SetParent(form);
    swatch->SetPopupMenu(popup);
    // The lookup ignores case: "swatch1" finds "Swatch1".
    EXPECT_EQ(form->FindComponent(u"swatch1"), swatch);
    EXPECT_EQ(form->FindComponent(u"nothing"), nullptr);
    // Deleting the popup clears the swatch's reference to it and removes it from the form's
    // components, leaving only the swatch.
    delete popup;
    EXPECT_EQ(swatch->PopupMenu(), nullptr);
    EXPECT_EQ(form->ComponentCount(), 1);
    // The designing state reaches the owned swatch too.
    form->SetDesigning(true);
    EXPECT_TRUE(swatch->ComponentState() & csDesigning);
    delete form; // the sanitizer would see a leak or a double free
}

TEST_F(HeadlessTest, Ctl3DFollowsTheParentUntilSetOnTheControl) {
    TForm* form = makeForm();
    auto* pad = new Pad(form);
    pad->SetParent(form);
    auto* swatch = new Swatch(form);
    swatch->SetParent(pad);
    // Turning Ctl3D off on the form flows through the pad to the swatch, which receives exactly
    // one CM_CTL3DCHANGED.
    form->SetCtl3D(false);
    EXPECT_FALSE(pad->Ctl3D());
    EXPECT_FALSE(swatch->Ctl3D());
    EXPECT_EQ(swatch->log, std::vector<std::string>{"3d"});
    // Setting Ctl3D on the control itself clears ParentCtl3D, so later changes on its parents no
    // longer reach it.
    swatch->SetCtl3D(true);
    EXPECT_FALSE(swatch->ParentCtl3D());
    form->SetCtl3D(true);
    pad->SetCtl3D(false);
    EXPECT_TRUE(swatch->Ctl3D()); // no longer follows
}

TEST_F(HeadlessTest, AlignedChildrenShareTheClientAreaAndFollowResizes) {
    TForm* form = makeForm(200, 100);
    auto* top = new Pad(form);
    top->SetParent(form);
    top->SetHeight(20);
    top->SetAlign(alTop);
    auto* left = new Pad(form);
    left->SetParent(form);
    left->SetWidth(30);
    left->SetAlign(alLeft);
    auto* rest = new Pad(form);
    rest->SetParent(form);
    rest->SetAlign(alClient);
    int resized = 0;
    rest->OnResize = [&](TObject*) {
        ++resized;
    };
    // Worked through at 300x120: the top pad spans the full 300 width. The left pad takes the
    // height below the top, 120 - 20 = 100. The client pad fills the rest, from (30,20) to
    // (300,120).
    form->SetBounds(0, 0, 300, 120);
    EXPECT_EQ(top->Width(), 300);
    EXPECT_EQ(left->Height(), 100);
    const RECT r = rest->BoundsRect();
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 120);
    EXPECT_GE(resized, 1);
}

} // namespace
