// Dragging one control onto another inside a window: the source starts it (by BeginDrag, or by
// a press and a move when its DragMode is automatic), the control under the mouse decides in
// OnDragOver whether it takes it, a release drops it there and Escape cancels it.

#include "platform/vcl/Backend.h"
#include "platform/vcl/Controls.h"

#include <cstdlib>

namespace vcl {

// One drag state is shared by the whole process. A set source means a drag is pending or running,
// and running turns true only in start. at is the last mouse point in window coordinates.
struct DragSession {
    TControl* source = nullptr;
    TDragObject* object = nullptr;
    TWinControl* window = nullptr;
    POINT from{0, 0}; // where the press was, in window coordinates
    int threshold = 0;
    bool running = false;
    // The control that last got dsDragEnter, and whether its latest DragOver accepted.
    TControl* target = nullptr;
    bool accepted = false;
    POINT at{0, 0};

    static DragSession& current() {
        static DragSession session;
        return session;
    }

    // Targets see the object from OnStartDrag when one was handed out, else the source control
    // itself.
    TObject* carried() const { return object ? static_cast<TObject*>(object) : source; }

    // The enabled control under a window point, and the point in its client coordinates.
    static TControl* controlUnder(TWinControl* window, POINT p, POINT& local) {
        // A disabled control passes the drag up to its nearest ancestor that is enabled along with
        // all of its parents.
        TControl* c = controlAt(window, p);
        while (c && !c->enabledWithParents()) {
            c = c->Parent();
        }
        if (c) {
            const POINT o = c->windowOrigin();
            local = POINT{p.x - o.x, p.y - o.y};
        }
        return c;
    }

    void leaveTarget() {
        if (target) {
            TControl* left = target;
            // Cleared before the call, so the old target hears the leave once; its answer is
            // ignored.
            target = nullptr;
            const POINT o = left->windowOrigin();
            bool ignored = false;
            left->DragOver(carried(), at.x - o.x, at.y - o.y, dsDragLeave, ignored);
        }
        accepted = false;
    }

    void moveTo(POINT p) {
        at = p;
        POINT local{0, 0};
        TControl* under = controlUnder(window, p, local);
        TDragState state = dsDragMove;
        // Moving from control A to control B sends A dsDragLeave and B dsDragEnter; further moves
        // over B send dsDragMove.
        if (under != target) {
            leaveTarget();
            target = under;
            state = dsDragEnter;
        }
        accepted = false;
        if (target) {
            target->DragOver(carried(), local.x, local.y, state, accepted);
        }
        // With no target, accepted stays false and the cursor shows crNo.
        backend().cursorChanged(accepted ? source->DragCursor() : crNo);
    }

    void start() {
        running = true;
        TDragObject* made = nullptr;
        source->DoStartDrag(made);
        object = made;
        // The source stops tracking the press that became the drag.
        source->Perform(CM_CANCELMODE);
        // Sends the first dsDragEnter at once at the press point, without waiting for a move.
        moveTo(at);
    }

    // Ends the drag, dropping on the target when it takes it; the source hears last.
    void finish(bool drop) {
        TControl* ended = source;
        // A drop reaches only a target that accepted; otherwise the target gets dsDragLeave
        // instead.
        TControl* dropOn = drop && accepted ? target : nullptr;
        TObject* what = carried();
        POINT local{0, 0};
        if (dropOn) {
            const POINT o = dropOn->windowOrigin();
            local = POINT{at.x - o.x, at.y - o.y};
        } else {
            leaveTarget();
        }
        *this = DragSession{};
        refreshCursor();
        if (dropOn) {
            dropOn->DragDrop(what, local.x, local.y);
        }
        // The target is null and the point is (0, 0) when nothing was dropped.
        ended->DoEndDrag(dropOn, local.x, local.y);
    }
};

bool dragMouse(TWinControl* window, UINT message, WPARAM keys, POINT at) {
    DragSession& d = DragSession::current();
    // Only the window where the drag began has its mouse messages taken.
    if (!d.source || window != d.window) {
        return false;
    }
    if (!d.running) {
        // A pending drag starts once either axis moves by the threshold with the left button held;
        // from (100,100) with threshold 5, (103,105) starts it.
        if (message == WM_MOUSEMOVE && (keys & MK_LBUTTON) &&
            (std::abs(at.x - d.from.x) >= d.threshold ||
             std::abs(at.y - d.from.y) >= d.threshold)) {
            d.at = at;
            d.start();
            return true;
        }
        if (message == WM_LBUTTONUP) {
            // Released before moving far enough: an ordinary click.
            d = DragSession{};
        }
        // While a drag only waits, every message still goes on to its controls.
        return false;
    }
    if (message == WM_MOUSEMOVE) {
        d.moveTo(at);
    } else if (message == WM_LBUTTONUP) {
        d.at = at;
        d.finish(true);
    }
    // A running drag consumes every mouse message of its window, other buttons included.
    return true;
}

bool cancelDrag() {
    DragSession& d = DragSession::current();
    // A drag that is only pending is left as it is.
    if (!d.running) {
        return false;
    }
    d.finish(false);
    return true;
}

void forgetDrag(TControl* control) {
    DragSession& d = DragSession::current();
    // A source that goes away drops the session without OnEndDrag; a target that goes away gets no
    // leave.
    if (d.source == control) {
        d = DragSession{};
        refreshCursor();
    } else if (d.target == control) {
        d.target = nullptr;
        d.accepted = false;
    }
}

} // namespace vcl

void TControl::BeginDrag(bool immediate, int threshold) {
    vcl::DragSession& d = vcl::DragSession::current();
    TWinControl* window = topLevel();
    // Ignored while another drag is pending or running, or when the control is in no top-level
    // window.
    if (d.source || !window) {
        return;
    }
    const POINT cursor = vcl::cursorPos();
    const POINT origin = window->ClientOrigin();
    const POINT at{cursor.x - origin.x, cursor.y - origin.y};
    d = vcl::DragSession{};
    d.source = this;
    d.window = window;
    d.from = at;
    d.at = at;
    d.threshold = threshold < 0 ? 5 : threshold;
    if (immediate) {
        d.start();
    }
}

void TControl::EndDrag(bool drop) {
    vcl::DragSession& d = vcl::DragSession::current();
    if (d.source != this) {
        return;
    }
    if (d.running) {
        d.finish(drop);
    } else {
        // A drag that never started ends without any events.
        d = vcl::DragSession{};
    }
}

bool TControl::Dragging() const {
    const vcl::DragSession& d = vcl::DragSession::current();
    return d.source == this && d.running;
}

void TControl::DoStartDrag(TDragObject*& dragObject) {
    if (OnStartDrag) {
        OnStartDrag(this, dragObject);
    }
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // Without a handler nothing is accepted; with one, the drop is taken unless the handler clears
    // accept.
    accept = false;
    if (OnDragOver) {
        accept = true;
        OnDragOver(this, source, x, y, state, accept);
    }
}

void TControl::DragDrop(TObject* source, int x, int y) {
    if (OnDragDrop) {
        OnDragDrop(this, source, x, y);
    }
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
    if (OnEndDrag) {
        OnEndDrag(this, target, x, y);
    }
}
