/*
 * Drives the standard controls (edit, button, radio button, spin edit, scroll bar and page
 * control) together with the message-box and modal-form paths through the headless fixture.
 * Controls are made with place and input comes from vcl::input. The fixture's backend records the
 * side effects that tests read back: the cursor, the clipboard text, whether text input is on and
 * with which input method, every message box shown, and queued answers for them.
 */
#include "VclTestSupport.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <string>
#include <vector>

namespace {

using vcl_test::HeadlessTest;
using vcl_test::place;
namespace input = vcl::input;

TEST_F(HeadlessTest, EditTakesTypingSelectionAndClipboard) {
    TForm* form = makeForm();
    auto* edit = place<TEdit>(form, 10, 10, 150);
    int changes = 0;
    edit->OnChange = [&](TObject*) {
        ++changes;
    };
    // A click on an edit focuses it and shows the I-beam cursor.
    input::click(edit, 5, 10);
    ASSERT_TRUE(edit->Focused());
    EXPECT_EQ(backend->cursor, crIBeam);
    // The escaped backslash is one character, so nine typed characters raise nine OnChange calls.
    input::type(form, u"C:\\Patern");
    EXPECT_EQ(edit->Text(), u"C:\\Patern");
    EXPECT_EQ(changes, 9);
    // Three Lefts from the end put the caret after "Pat", so the typed 't' gives "Pattern".
    for (int i = 0; i < 3; ++i) {
        input::key(form, VK_LEFT);
    }
    input::type(form, u"t");
    EXPECT_EQ(edit->Text(), u"C:\\Pattern");
    input::key(form, VK_HOME);
    input::key(form, VK_RIGHT, ssShift);
    input::key(form, VK_RIGHT, ssShift);
    EXPECT_EQ(edit->SelText(), u"C:");
    input::type(form, u"\x03"); // Ctrl+C
    input::key(form, VK_END);
    // Pastes the "C:" copied above at the end of the text.
    input::type(form, u"\x16"); // Ctrl+V
    EXPECT_EQ(edit->Text(), u"C:\\PatternC:");
    // The two backspaces remove the pasted "C:", and select-all then covers the 10 characters of
    // "C:\Pattern".
    input::type(form, u"\b\b\x01"); // two backspaces, then select all
    EXPECT_EQ(edit->SelLength(), 10);
    input::type(form, u"\x18"); // Ctrl+X
    EXPECT_EQ(edit->Text(), u"");
    EXPECT_EQ(backend->clipboardText(), u"C:\\Pattern");
    // The length limit cuts typing short: of "abcdef" only "abc" is kept.
    edit->SetMaxLength(3);
    input::type(form, u"abcdef");
    EXPECT_EQ(edit->Text(), u"abc");
    // A read-only edit refuses the backspace.
    edit->SetReadOnly(true);
    input::type(form, u"\b");
    EXPECT_EQ(edit->Text(), u"abc");
    // Text set by the program raises OnChange too and puts the caret at the start.
    changes = 0;
    edit->SetText(u"new");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->SelStart(), 0);
}

TEST_F(HeadlessTest, ButtonsClickByMouseKeysAndDialogKeys) {
    TForm* form = makeForm();
    auto* edit = place<TEdit>(form, 10, 10);
    auto* ok = place<TButton>(form, 10, 40);
    auto* cancel = place<TButton>(form, 100, 40);
    ok->SetDefault(true);
    cancel->SetCancel(true);
    std::vector<std::string> clicks;
    ok->OnClick = [&](TObject*) {
        clicks.push_back("ok");
    };
    cancel->OnClick = [&](TObject*) {
        clicks.push_back("cancel");
    };
    // With the edit focused, Return clicks the default button and Escape clicks the cancel button.
    edit->SetFocus();
    input::key(form, VK_RETURN);
    input::key(form, VK_ESCAPE);
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel"}));
    // A focused button takes Return and Space itself.
    clicks.clear();
    // A focused button takes Return and Space for itself instead of passing Return to the default
    // button.
    cancel->SetFocus();
    input::key(form, VK_RETURN);
    input::key(form, VK_SPACE);
    input::click(ok);
    EXPECT_EQ(clicks, (std::vector<std::string>{"cancel", "cancel", "ok"}));
    EXPECT_TRUE(ok->Focused());
    // Hot tracking follows the mouse.
    ok->SetHotTrack(true);
    input::mouseMove(ok, 3, 3);
    EXPECT_TRUE(ok->hot());
    // (190,140) is off the button, so hot tracking ends.
    input::mouseMove(form, 190, 140);
    EXPECT_FALSE(ok->hot());
    // A disabled button ignores both the click and Return, so the count stays at 3.
    ok->SetEnabled(false);
    input::click(ok);
    input::key(form, VK_RETURN);
    EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(HeadlessTest, RadioButtonsAreGroupedByParent) {
    TForm* form = makeForm(300, 200);
    auto* left = place<TPanel>(form, 0, 0, 150, 100);
    auto* right = place<TPanel>(form, 150, 0, 150, 100);
    auto* a = place<TRadioButton>(left, 5, 5);
    auto* b = place<TRadioButton>(left, 5, 30);
    auto* c = place<TRadioButton>(right, 5, 5);
    std::vector<TObject*> clicked;
    for (auto* r : {a, b, c}) {
        r->OnClick = [&](TObject* sender) {
            clicked.push_back(sender);
        };
    }
    // Checking by program raises OnClick too, which is why a and c lead the expected list.
    a->SetChecked(true);
    c->SetChecked(true);
    // Checking b clears a, its sibling under the same panel.
    input::click(b, 4, 8);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked()); // another parent, another group
    input::click(b, 4, 8);     // already checked: no second click
    EXPECT_EQ(clicked, (std::vector<TObject*>{a, c, b}));
    // Arrow keys move the check within the group.
    input::key(form, VK_UP);
    EXPECT_TRUE(a->Checked());
    EXPECT_TRUE(a->Focused());
}

TEST_F(HeadlessTest, SpinEditReadsTypedTextBackWhenTheFocusLeaves) {
    struct Case {
        const char16_t* typed;
        int value;
    };
    // Each row pairs what is entered with the Value expected once the focus leaves: 5000 ends at
    // the maximum 1000, "-7" ends at 0, and 250 is kept.
    const Case cases[] = {{u"5000", 1000}, {u"abc", 0}, {u"-7", 0}, {u"250", 250}};
    TForm* form = makeForm();
    auto* spin = place<TSpinEdit>(form, 10, 10);
    auto* other = place<TButton>(form, 10, 50);
    spin->SetMinValue(0);
    spin->SetMaxValue(1000);
    spin->SetValue(160);
    for (const Case& c : cases) {
        spin->SetFocus();
        // Selecting everything first makes the typed text replace the previous value.
        spin->SelectAll();
        // Letters are refused at the keyboard; set them as text to see the read-back.
        if (c.typed[0] == u'a') {
            spin->SetText(c.typed);
        } else {
            input::type(form, c.typed);
        }
        // Moving the focus to the other button is what makes the spin edit read its text back.
        input::click(other);
        EXPECT_EQ(spin->Value(), c.value) << platform::text::toUtf8(c.typed);
        // After read-back, the text is rewritten from the resulting value.
        EXPECT_EQ(spin->Text(), IntToStr(c.value));
    }
    spin->SetFocus();
    input::key(form, VK_UP);
    EXPECT_EQ(spin->Value(), 251);
    // A point near the bottom-right corner lands on the down button: 251 - 1 = 250.
    input::click(spin, spin->Width() - 5, spin->Height() - 4); // the down button
    EXPECT_EQ(spin->Value(), 250);
}

TEST_F(HeadlessTest, ScrollBarRaisesOnScrollWithCodesAndPositions) {
    TForm* form = makeForm(200, 200);
    auto* bar = place<TScrollBar>(form, 10, 10, 17, 150);
    bar->SetKind(sbVertical);
    bar->SetBounds(10, 10, 17, 150);
    // Position 50 in 0..100, as the first steps show: 50 - 2 = 48.
    bar->SetParams(50, 0, 100);
    bar->SetSmallChange(2);
    bar->SetLargeChange(10);
    std::vector<std::pair<TScrollCode, int>> seen;
    bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
        seen.emplace_back(code, pos);
    };
    // Line steps move by SmallChange 2 and page steps by LargeChange 10: 50→48, 48→50, then 50→40.
    // Each step is followed by scEndScroll at the same position.
    input::click(bar, 8, 3); // the up arrow
    EXPECT_EQ(bar->Position(), 48);
    input::click(bar, 8, 146); // the down arrow
    EXPECT_EQ(bar->Position(), 50);
    input::click(bar, 8, 20); // the track above the thumb
    EXPECT_EQ(bar->Position(), 40);
    const std::vector<std::pair<TScrollCode, int>> expected{{scLineUp, 48},   {scEndScroll, 48},
                                                            {scLineDown, 50}, {scEndScroll, 50},
                                                            {scPageUp, 40},   {scEndScroll, 40}};
    EXPECT_EQ(seen, expected);
    // A handler may change the position it is given.
    bar->OnScroll = [](TObject*, TScrollCode code, int& pos) {
        if (code == scLineDown) {
            pos = 99;
        }
    };
    bar->SetFocus();
    // A Down key would give a line step, but the handler turns it into 99.
    input::key(form, VK_DOWN);
    EXPECT_EQ(bar->Position(), 99);
    // Home goes to Min.
    input::key(form, VK_HOME);
    EXPECT_EQ(bar->Position(), 0);
    // Dragging the thumb to the end reaches Max.
    bar->OnScroll = nullptr;
    input::mouseDown(bar, 8, 20);
    // Dragging far past the bar's end clamps at Max 100.
    input::mouseMove(bar, 8, 400, MK_LBUTTON);
    input::mouseUp(bar, 8, 400);
    EXPECT_EQ(bar->Position(), 100);
    // A minimum above the maximum is refused with an exception.
    EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
}

TEST_F(HeadlessTest, WheelOnAScrollBarMovesBySmallChangePerNotch) {
    TForm* form = makeForm(200, 200);
    auto* bar = place<TScrollBar>(form, 10, 10, 150, 17);
    bar->SetParams(50, 0, 100);
    bar->SetSmallChange(3);
    std::vector<std::pair<TScrollCode, int>> seen;
    bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
        seen.emplace_back(code, pos);
    };
    int formWheels = 0;
    form->OnMouseWheel = [&](TObject*, TShiftState, int, POINT, bool& handled) {
        ++formWheels;
        handled = true;
    };
    // Negative deltas move towards Max: -120 is one notch, 50 + 3 = 53. +240 is two notches, 53 →
    // 50 → 47, with one scEndScroll after both.
    input::wheel(bar, 20, 5, -120); // towards the user: towards Max
    input::wheel(bar, 20, 5, 240);
    // Part-notch deltas accumulate: 60 + 60 makes one whole notch, moving 47 → 44 only on the
    // second call.
    input::wheel(bar, 20, 5, 60); // half a notch does nothing yet...
    EXPECT_EQ(bar->Position(), 47);
    input::wheel(bar, 20, 5, 60); // ...the other half completes it
    const std::vector<std::pair<TScrollCode, int>> expected{
        {scLineDown, 53},  {scEndScroll, 53}, {scLineUp, 50},   {scLineUp, 47},
        {scEndScroll, 47}, {scLineUp, 44},    {scEndScroll, 44}};
    EXPECT_EQ(seen, expected);
    // The bar consumes the wheel itself, so the form's handler never runs.
    EXPECT_EQ(formWheels, 0);
    // A handler of the bar's own takes the wheel first.
    bar->OnMouseWheel = [](TObject*, TShiftState, int, POINT, bool& handled) {
        handled = true;
    };
    // The bar's own handler marks the wheel handled, so the position stays at 44.
    input::wheel(bar, 20, 5, -120);
    EXPECT_EQ(bar->Position(), 44);
}

TEST_F(HeadlessTest, TextInputRunsForTheFocusedEditWithItsInputMethod) {
    TForm* form = makeForm(300, 100);
    auto* korean = place<TEdit>(form, 10, 10);
    korean->SetImeName(u"Korean");
    auto* plain = place<TEdit>(form, 10, 40);
    auto* button = place<TButton>(form, 150, 10);
    korean->SetFocus();
    // Focusing an edit turns text input on with that edit's input method; the plain edit uses the
    // empty name.
    EXPECT_TRUE(backend->typing);
    EXPECT_EQ(backend->inputMethod, u"Korean");
    plain->SetFocus();
    EXPECT_TRUE(backend->typing);
    EXPECT_EQ(backend->inputMethod, u"");
    korean->SetImeName(u"Japanese"); // not focused: nothing switches
    EXPECT_EQ(backend->inputMethod, u"");
    // Focusing a button turns text input off.
    button->SetFocus();
    EXPECT_FALSE(backend->typing);
    korean->SetFocus();
    EXPECT_EQ(backend->inputMethod, u"Japanese");
    korean->SetImeName(u"Chinese"); // focused: switches at once
    EXPECT_EQ(backend->inputMethod, u"Chinese");
    korean->SetEnabled(false);
    // Disabling the focused edit turns text input off as well.
    EXPECT_FALSE(backend->typing);
}

TEST_F(HeadlessTest, PageControlSwitchesPagesButNotToDisabledOnes) {
    TForm* form = makeForm(300, 220);
    auto* pages = place<TPageControl>(form, 0, 0, 300, 200);
    pages->SetTabHeight(22);
    TTabSheet* sheets[3];
    const char16_t* captions[] = {u"Directory", u"Language", u"Tablet"};
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TTabSheet(form);
        sheets[i]->SetPageControl(pages);
        sheets[i]->SetCaption(captions[i]);
    }
    sheets[2]->SetEnabled(false);
    auto* edit = place<TEdit>(sheets[0], 10, 10);
    int changes = 0;
    pages->OnChange = [&](TObject*) {
        ++changes;
    };
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    // The page area begins at 26, below the 22-pixel tabs.
    EXPECT_EQ(pages->DisplayRect().top, 26);
    edit->SetFocus();
    const RECT second = pages->tabRect(sheets[1]);
    input::click(pages, second.left + 3, second.top + 3);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_FALSE(sheets[0]->Visible());
    // Switching hides the old page, and the focus moves off the edit on it.
    EXPECT_FALSE(edit->Focused()); // the focus left the hidden page
    const RECT third = pages->tabRect(sheets[2]);
    // A click on the disabled tab changes nothing, so OnChange has fired only once.
    input::click(pages, third.left + 3, third.top + 3);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_EQ(changes, 1);
    pages->SetFocus();
    input::key(form, VK_RIGHT); // skips the disabled page and wraps
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    // OnChanging vetoes every switch from here on.
    pages->OnChanging = [](TObject*, bool& allow) {
        allow = false;
    };
    input::key(form, VK_RIGHT);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    // Deleting the active page makes the next page active and leaves two pages.
    delete sheets[0];
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
}

TEST_F(HeadlessTest, MessageBoxesAreRecordedAndAnswered) {
    Application->SetTitle(u"Fabrisk");
    // Uses the application title as its caption.
    ShowMessage(u"Hello");
    // With no queued answer, the box answers with its default button, here the second one, No.
    EXPECT_EQ(MessageBoxW(nullptr, u"Delete?", u"Ask", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // The queued answer is used by the next box.
    backend->answers.push_back(IDYES);
    EXPECT_EQ(Application->MessageBox(u"Delete?", u"Ask", MB_YESNO), IDYES);
    Application->ShowException(Exception(u"Cannot create C:\\x"));
    // The four boxes are: the message, the two questions and the exception.
    ASSERT_EQ(backend->boxes.size(), 4u);
    EXPECT_EQ(backend->boxes[0].text, u"Hello");
    EXPECT_EQ(backend->boxes[0].caption, u"Fabrisk");
    EXPECT_EQ(backend->boxes[3].text, u"Cannot create C:\\x");
    // The exception box carries the stop icon in the icon bits.
    EXPECT_EQ(backend->boxes[3].type & 0xF0, MB_ICONSTOP);
    // An exception escaping a handler in the loop is shown, and the loop goes on.
    TForm* form = makeForm();
    auto* button = place<TButton>(form, 10, 10);
    // The exception is caught by the message loop and shown as a box; the test continues
    // afterwards.
    button->OnClick = [](TObject*) {
        throw Exception(u"Failed to set data for 'Language'");
    };
    input::click(button);
    EXPECT_EQ(backend->boxes.back().text, u"Failed to set data for 'Language'");
}

TEST_F(HeadlessTest, ModalFormEndsWithTheButtonsModalResult) {
    auto* dialog = new TForm(nullptr);
    // The dialog has no owner, so it is added to the fixture's forms list.
    forms.emplace_back(dialog);
    dialog->SetBounds(0, 0, 200, 100);
    auto* ok = place<TButton>(dialog, 10, 10);
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    dialog->SetPosition(poScreenCenter);
    // The posted Return is processed inside ShowModal's loop. It clicks the default button, whose
    // mrOk ends the loop.
    dialog->OnShow = [&](TObject*) {
        PostMessageW(dialog->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    };
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_FALSE(dialog->Visible());
    // Centred on a 1024-wide screen: (1024 - 200) / 2 = 412.
    EXPECT_EQ(dialog->Left(), (1024 - 200) / 2);
}

} // namespace
