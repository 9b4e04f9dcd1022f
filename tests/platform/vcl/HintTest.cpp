#include "VclTestSupport.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/StdCtrls.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using vcl_test::HeadlessTest;
using vcl_test::picturePath;
using vcl_test::place;
namespace input = vcl::input;

class HintTest : public HeadlessTest {
protected:
    HintTest() {
        form = makeForm(300, 200);
        form->SetBounds(100, 50, 300, 200); // screen and window coordinates differ
        button = place<TButton>(form, 20, 20, 80, 25);
        button->SetHint(u"Save|Writes the settings back");
        button->SetShowHint(true);
    }

    // Moves the headless clock on and lets the loop do what is due.
    void wait(DWORD ms) {
        backend->clock += ms;
        Application->ProcessMessages();
    }

    String shownText() {
        THintWindow* hint = vcl::hints::shown();
        return hint ? hint->Caption() : String(u"(none)");
    }

    TForm* form = nullptr;
    TButton* button = nullptr;
};

TEST_F(HintTest, ShowsAfterThePauseBelowTheMouseInAFramedInfoWindow) {
    input::mouseMove(button, 10, 5);
    wait(499);
    EXPECT_EQ(vcl::hints::shown(), nullptr);
    wait(1);
    THintWindow* hint = vcl::hints::shown();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Caption(), u"Save");
    EXPECT_TRUE(hint->Visible());
    // Below the mouse at screen (130, 75), clear of the cursor.
    EXPECT_EQ(hint->Left(), 130);
    EXPECT_EQ(hint->Top(), 95);
    ASSERT_TRUE(vcl::savePicture(hint, picturePath("vcl-hint.png")));
    EXPECT_EQ(pixel(hint, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(pixel(hint, hint->Width() - 1, hint->Height() - 1), RGB(0, 0, 0));
    EXPECT_EQ(pixel(hint, 1, 1), RGB(255, 255, 225));
    int ink = 0;
    for (int x = 2; x < hint->Width() - 2; ++x) {
        for (int y = 2; y < hint->Height() - 2; ++y) {
            ink += pixel(hint, x, y) == RGB(0, 0, 0);
        }
    }
    EXPECT_GT(ink, 10); // the text
    // Moving on the same control keeps it; the hide pause ends it.
    input::mouseMove(button, 30, 10);
    wait(2499);
    EXPECT_EQ(shownText(), u"Save");
    wait(1);
    EXPECT_EQ(vcl::hints::shown(), nullptr);
    EXPECT_FALSE(hint->Visible());
}

TEST_F(HintTest, LeavingClickingOrTypingPutsItAway) {
    const std::vector<std::pair<const char*, std::function<void()>>> endings{
        {"leave",
         [&] {
             input::mouseMove(form, 250, 150);
         }},
        {"click",
         [&] {
             input::mouseDown(button, 10, 5);
         }},
        {"key",
         [&] {
             input::key(form, VK_SHIFT);
         }},
    };
    for (const auto& [name, end] : endings) {
        input::mouseMove(form, 250, 150);
        input::mouseMove(button, 10, 5);
        wait(500);
        EXPECT_EQ(shownText(), u"Save") << name;
        end();
        EXPECT_EQ(vcl::hints::shown(), nullptr) << name;
        // It does not come back while the mouse stays where it was put away.
        wait(1000);
        EXPECT_EQ(vcl::hints::shown(), nullptr) << name;
        input::mouseUp(button, 10, 5);
    }
}

TEST_F(HintTest, ControlsFollowTheirParentsAndTheApplication) {
    auto* panel = place<TPanel>(form, 120, 20, 80, 25);
    panel->SetHint(u"Panel hint");
    auto* label = place<TLabel>(panel, 5, 5, 80, 25);
    label->SetCaption(u"x");
    auto* quiet = place<TButton>(form, 20, 100, 80, 25);
    quiet->SetHint(u"Never shown");
    auto* off = place<TButton>(form, 120, 100, 80, 25);
    off->SetHint(u"Disabled");
    off->SetShowHint(true);
    off->SetEnabled(false);

    const auto hintOver = [&](TControl* control) {
        input::mouseMove(form, 290, 190);
        input::mouseMove(control, 2, 2);
        wait(500);
        return shownText();
    };
    EXPECT_EQ(hintOver(label), u"(none)"); // the form does not show hints
    EXPECT_EQ(hintOver(quiet), u"(none)");
    form->SetShowHint(true);                   // its children follow it...
    EXPECT_EQ(hintOver(label), u"Panel hint"); // ...and show their parent's hint
    EXPECT_EQ(hintOver(quiet), u"Never shown");
    quiet->SetShowHint(false); // its own setting now
    EXPECT_FALSE(quiet->ParentShowHint());
    EXPECT_EQ(hintOver(quiet), u"(none)");
    EXPECT_EQ(hintOver(off), u"Disabled"); // disabled controls still explain themselves
    Application->SetShowHint(false);
    EXPECT_EQ(hintOver(button), u"(none)");
    Application->SetShowHint(true);
    EXPECT_EQ(hintOver(button), u"Save");
    delete button; // a control that goes takes its hint with it
    EXPECT_EQ(vcl::hints::shown(), nullptr);
}

} // namespace
