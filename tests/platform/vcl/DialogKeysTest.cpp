/*
 * Checks accelerator marks in captions: how the ampersand is removed for display, where its mark
 * falls, and how Alt with the marked letter and Ctrl+Tab travel through a dialog. DialogKeysTest
 * builds one form with a three-page control whose third page is disabled. The first page holds
 * labels, a radio button, a group box and edits, the second holds a button, and two more buttons
 * sit beside the pages. Button clicks are logged by caption, and page changes are counted.
 */
#include "VclTestSupport.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <string>
#include <vector>

namespace {

using vcl_test::HeadlessTest;
using vcl_test::place;
namespace input = vcl::input;

TEST(Accelerators, CaptionsShowWithoutTheirMarks) {
    const struct {
        const char16_t* caption;
        const char16_t* shown;
        int marked;
    } cases[] = {
        {u"&Save", u"Save", 0}, {u"Sa&ve", u"Save", 2},   {u"Fish && Chips", u"Fish & Chips", -1},
        {u"&&&Go", u"&Go", 1},  {u"Plain", u"Plain", -1}, {u"Trailing&", u"Trailing&", -1},
    };
    for (const auto& c : cases) {
        // Starting from -2 shows that shownCaption actually wrote the index.
        int marked = -2;
        // A doubled ampersand shows as one and marks nothing, so "&&&Go" gives "&Go" with the mark
        // at index 1. A trailing ampersand is shown as it is.
        EXPECT_EQ(vcl::shownCaption(c.caption, &marked), c.shown);
        EXPECT_EQ(marked, c.marked) << platform::text::toUtf8(c.caption);
    }
    // Only the marked letter matches, not the caption's first letter and not a letter after a
    // doubled ampersand.
    EXPECT_TRUE(vcl::isAccel('V', u"Sa&ve"));
    EXPECT_FALSE(vcl::isAccel('S', u"Sa&ve"));
    EXPECT_FALSE(vcl::isAccel('C', u"Fish && Chips"));
}

class DialogKeysTest : public HeadlessTest {
protected:
    DialogKeysTest() {
        form = makeForm(400, 300);
        pages = place<TPageControl>(form, 0, 0);
        pages->SetBounds(0, 0, 300, 200);
        for (const char16_t* caption : {u"&General", u"&Advanced", u"&Locked"}) {
            auto* sheet = new TTabSheet(form);
            sheet->SetPageControl(pages);
            sheet->SetCaption(caption);
            sheets.push_back(sheet);
        }
        sheets[2]->SetEnabled(false);
        name = place<TEdit>(sheets[0], 80, 10);
        // The label passes its accelerator on to the name edit.
        place<TLabel>(sheets[0], 10, 10, 80, 21, u"&Name:")->SetFocusControl(name);
        // This label has no FocusControl, so its accelerator has nothing to reach.
        place<TLabel>(sheets[0], 10, 40, 80, 21, u"&Orphan");
        metric = place<TRadioButton>(sheets[0], 10, 70, 80, 21, u"&Metric");
        group = place<TGroupBox>(sheets[0], 10, 100, 80, 21, u"&Pressure");
        group->SetBounds(10, 100, 200, 60);
        inGroup = place<TEdit>(group, 10, 20);
        hidden = place<TButton>(sheets[1], 10, 10, 80, 21, u"&Hidden");
        save = place<TButton>(form, 310, 10, 80, 21, u"&Save");
        off = place<TButton>(form, 310, 40, 80, 21, u"&Disabled");
        off->SetEnabled(false);
        for (TButton* b : {save, off, hidden}) {
            b->OnClick = [this, b](TObject*) {
                clicked.push_back(platform::text::toUtf8(b->Caption()));
            };
        }
        pages->OnChange = [this](TObject*) {
            ++changes;
        };
    }

    TForm* form = nullptr;
    TPageControl* pages = nullptr;
    std::vector<TTabSheet*> sheets;
    TEdit* name = nullptr;
    TRadioButton* metric = nullptr;
    TGroupBox* group = nullptr;
    TEdit* inGroup = nullptr;
    TButton* hidden = nullptr;
    TButton* save = nullptr;
    TButton* off = nullptr;
    std::vector<std::string> clicked;
    int changes = 0;
};

TEST_F(DialogKeysTest, CtrlTabTurnsThePagesOnlyWhileTheFocusIsInside) {
    name->SetFocus();
    // Page 0 → 1, then 1 skips the disabled 2 and wraps to 0, then Shift goes back to 1: three
    // changes in all.
    input::key(form, VK_TAB, ssCtrl);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    input::key(form, VK_TAB, ssCtrl); // the disabled page is passed over
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    input::key(form, VK_TAB, ssCtrl | ssShift);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_EQ(changes, 3);
    save->SetFocus();
    // With the focus on a button outside the pages, Ctrl+Tab does nothing.
    input::key(form, VK_TAB, ssCtrl);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_TRUE(save->Focused()); // Ctrl+Tab does not move the focus either
}

TEST_F(DialogKeysTest, AltWithTheMarkedLetterReachesTheControl) {
    save->SetFocus();
    input::key(form, 'N', ssAlt);
    EXPECT_TRUE(name->Focused()); // through the label
    input::key(form, 'M', ssAlt);
    EXPECT_TRUE(metric->Focused());
    EXPECT_TRUE(metric->Checked());
    input::key(form, 'P', ssAlt);
    // A group's accelerator focuses the first control inside it.
    EXPECT_TRUE(inGroup->Focused()); // the group's first control
    input::key(form, 'S', ssAlt);
    input::key(form, 'D', ssAlt); // disabled
    input::key(form, 'H', ssAlt); // on a page out of sight
    input::key(form, 'O', ssAlt); // a label with nothing to focus
    // Of the keys above, only Alt+S clicks; the rest are ignored and the focus stays in the group.
    input::key(form, 'S');        // without Alt
    EXPECT_EQ(clicked, std::vector<std::string>{"&Save"});
    EXPECT_TRUE(inGroup->Focused());
    input::key(form, 'L', ssAlt); // a disabled page
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    // Alt on a page caption switches to that page, and disabled pages refuse it.
    input::key(form, 'A', ssAlt);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_EQ(changes, 1);
    // Once its page is showing, the button answers its accelerator.
    input::key(form, 'H', ssAlt);
    EXPECT_EQ(clicked, (std::vector<std::string>{"&Save", "&Hidden"}));
}

TEST_F(DialogKeysTest, MarkedCaptionsMeasureAndDrawWithoutTheMark) {
    auto* plain = place<TLabel>(form, 310, 100, 80, 21, u"Name:");
    auto* marked = place<TLabel>(form, 310, 130, 80, 21, u"&Name:");
    // The mark adds no width.
    EXPECT_EQ(marked->Width(), plain->Width());
    // The mark is a line under the first letter, one the plain caption does not have.
    const POINT a = plain->windowOrigin();
    const POINT b = marked->windowOrigin();
    int differing = 0;
    for (int y = 0; y < plain->Height() + 2; ++y) {
        for (int x = 0; x < plain->Width(); ++x) {
            differing += pixel(form, a.x + x, a.y + y) != pixel(form, b.x + x, b.y + y);
        }
    }
    // The pixel difference is small but real: the underline under the first letter.
    EXPECT_GT(differing, 3);
    EXPECT_LT(differing, 15);
}

} // namespace
