/*
 * Drives drag and drop between a button and two panels using the mouse and key helpers. The tests
 * check the order of events, the cursor the backend shows, and that capture ends. The fixture
 * sends the start, drag-over, drop, end and click events to one log. The taker accepts only when
 * the dragged object equals carried, so a test can change what is accepted by reassigning carried.
 */
#include "VclTestSupport.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <string>
#include <vector>

namespace {

using vcl_test::HeadlessTest;
namespace input = vcl::input;

// A source button and two target panels, one taking what comes from the source and one taking
// nothing; every drag event lands in the log.
class DragTest : public HeadlessTest {
protected:
    DragTest() {
        form = makeForm(300, 200);
        source = new TButton(form);
        source->SetName(u"Source");
        source->SetParent(form);
        source->SetBounds(10, 10, 80, 60);
        taker = panel(u"Taker", 120, 10);
        refuser = panel(u"Refuser", 120, 100);
        source->SetDragMode(dmAutomatic);
        source->OnStartDrag = [this](TObject*, TDragObject*&) {
            log.push_back("start");
        };
        source->OnEndDrag = [this](TObject*, TObject* target, int x, int y) {
            // A drag that ends without a target logs "nil" with 0,0.
            log.push_back("end " + nameOf(target) + at(x, y));
        };
        source->OnClick = [this](TObject*) {
            log.push_back("click");
        };
        taker->OnDragOver = [this](TObject*, TObject* from, int x, int y, TDragState state,
                                   bool& accept) {
            // Indexed by TDragState, so the array order must match enter, leave, move.
            static const char* const states[] = {"enter", "leave", "move"};
            log.push_back(std::string("over ") + states[state] + at(x, y));
            // Accepts only the object in carried.
            accept = from == carried;
        };
        taker->OnDragDrop = [this](TObject*, TObject* from, int x, int y) {
            log.push_back("drop " + nameOf(from) + at(x, y));
        };
        // Shows whether a release reached the refuser as an ordinary mouse event.
        refuser->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
            log.push_back("refuser up");
        };
        carried = source;
    }

    TPanel* panel(const String& name, int x, int y) {
        auto* p = vcl_test::place<TPanel>(form, x, y, 80, 60);
        p->SetName(name);
        return p;
    }

    // Components log their Name, other objects log "object", and null logs "nil".
    static std::string nameOf(TObject* o) {
        auto* c = dynamic_cast<TComponent*>(o);
        return c ? platform::text::toUtf8(c->Name()) : o ? "object" : "nil";
    }
    static std::string at(int x, int y) {
        std::string text = " ";
        text += std::to_string(x);
        text += ',';
        text += std::to_string(y);
        return text;
    }

    TForm* form = nullptr;
    TButton* source = nullptr;
    TPanel* taker = nullptr;
    TPanel* refuser = nullptr;
    TObject* carried = nullptr;
    std::vector<std::string> log;
};

TEST_F(DragTest, AutomaticDragStartsPastTheThresholdAndDropsOnATakingTarget) {
    input::mouseDown(source, 5, 5);
    // A 3-pixel diagonal move is under the threshold, so the press is still pending.
    input::mouseMove(source, 8, 8, MK_LBUTTON); // not far enough yet
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(source->Dragging());
    EXPECT_TRUE(source->down());
    // Five pixels across starts the drag.
    input::mouseMove(source, 10, 5, MK_LBUTTON);
    EXPECT_TRUE(source->Dragging());
    EXPECT_FALSE(source->down());     // the press became the drag
    // Over the source itself, which has no drag-over handler, the cursor shows crNo.
    EXPECT_EQ(backend->cursor, crNo); // the source itself takes nothing
    input::mouseMove(taker, 10, 10, MK_LBUTTON);
    EXPECT_EQ(backend->cursor, crDrag);
    input::mouseMove(taker, 11, 10, MK_LBUTTON);
    // The leave is reported in the taker's coordinates: refuser (5,5) is form (125,105), which is
    // (5,95) in the taker at (120,10).
    input::mouseMove(refuser, 5, 5, MK_LBUTTON);
    EXPECT_EQ(backend->cursor, crNo);
    // The drag cursor replaces crDrag over an accepting target.
    source->SetDragCursor(crHandPoint);
    input::mouseMove(taker, 4, 6, MK_LBUTTON);
    EXPECT_EQ(backend->cursor, crHandPoint);
    input::mouseUp(taker, 4, 6);
    const std::vector<std::string> expected{
        "start",          "over enter 10,10", "over move 11,10", "over leave 5,95",
        "over enter 4,6", "drop Source 4,6",  "end Taker 4,6",
    };
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(backend->cursor, crDefault);
    EXPECT_FALSE(source->MouseCapture());
}

TEST_F(DragTest, ReleaseBeforeTheThresholdIsAClick) {
    input::mouseDown(source, 5, 5);
    // A 2-pixel move stays under the threshold, so the release is a click.
    input::mouseMove(source, 7, 7, MK_LBUTTON);
    input::mouseUp(source, 7, 7);
    EXPECT_EQ(log, std::vector<std::string>{"click"});
}

TEST_F(DragTest, DropOnARefusingTargetOrEscapeEndsWithoutATarget) {
    input::mouseDown(source, 5, 5);
    // The refuser has no drag-over handler, so nothing is logged before the end, and the drop has
    // no target.
    input::mouseMove(refuser, 5, 5, MK_LBUTTON);
    input::mouseUp(refuser, 5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "end nil 0,0"}));

    // A manual drag, cancelled with Escape over a taking target; the release after it is the
    // target's own again.
    log.clear();
    source->SetDragMode(dmManual);
    input::mouseMove(source, 5, 5);
    // In manual mode the press does not start a drag; BeginDrag(true) starts one at once.
    source->BeginDrag(true);
    input::mouseMove(taker, 10, 10, MK_LBUTTON);
    // Escape cancels the drag: the taker gets a leave at the last position and the end has no
    // target.
    input::key(form, VK_ESCAPE);
    EXPECT_FALSE(source->Dragging());
    // With the drag over, the release is the refuser's own mouse event again.
    input::mouseUp(refuser, 5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "over enter 10,10", "over leave 10,10",
                                             "end nil 0,0", "refuser up"}));
}

TEST_F(DragTest, AnObjectHandedOutAtTheStartIsWhatTargetsSee) {
    TDragObject object;
    carried = &object;
    // Replacing the start handler removes "start" from the log. The object handed out is what
    // targets receive, so the drop logs "object" and the taker accepts it because it equals
    // carried.
    source->OnStartDrag = [&](TObject*, TDragObject*& made) {
        made = &object;
    };
    input::mouseDown(source, 5, 5);
    input::mouseMove(taker, 10, 10, MK_LBUTTON);
    input::mouseUp(taker, 10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"over enter 10,10", "drop object 10,10",
                                             "end Taker 10,10"}));
}

} // namespace
