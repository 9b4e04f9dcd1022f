/*
 * Checks the emulated window message queue. Recorder creates a window whose procedure logs every
 * call and returns the message number times ten, so tests can tell which result came back. runLoop
 * pumps GetMessageW and DispatchMessageW until the quit message. Tests cover posting order,
 * PeekMessageW filters, sends within one thread and across threads, destruction, and the
 * event-source hook that the loop calls while the queue is empty.
 */
#include "platform/kernel/Messages.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::messages::createWindow;

namespace {

struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// A window that records what reaches its procedure; destroyed with the test.
class Recorder {
public:
    Recorder() {
        // The lambda captures this, so a Recorder must outlive its window. The destructor destroys
        // the window first.
        window = createWindow([this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            seen.push_back({w, m, wp, lp});
            return static_cast<LRESULT>(m) * 10;
        });
    }
    ~Recorder() { DestroyWindow(window); }
    HWND window;
    std::vector<Seen> seen;
};

// Dispatches everything queued until the quit message, and returns the quit code.
WPARAM runLoop() {
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 on error. Either ends the loop, and after
    // a quit msg.wParam holds the code given to PostQuitMessage.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return msg.wParam;
}

TEST(Messages, PostedMessagesArriveInOrderUntilQuit) {
    Recorder target;
    ASSERT_TRUE(IsWindow(target.window));
    EXPECT_TRUE(PostMessageW(target.window, WM_USER + 1, 1, -1));
    EXPECT_TRUE(PostMessageW(target.window, 0x7FF0, 42, 7));
    // The quit is posted after the two messages, and both still reach the procedure before runLoop
    // returns 3.
    PostQuitMessage(3);
    EXPECT_EQ(runLoop(), 3u);
    const std::vector<Seen> expected{{target.window, WM_USER + 1, 1, -1},
                                     {target.window, 0x7FF0, 42, 7}};
    EXPECT_EQ(target.seen, expected);
}

TEST(Messages, PeekAndFiltersSelectMessages) {
    Recorder a, b;
    PostMessageW(a.window, WM_MOUSEMOVE, 0, 0);
    PostMessageW(b.window, WM_KEYDOWN, 0, 0);
    PostMessageW(nullptr, WM_APP, 5, 0); // a message for the queue itself
    MSG msg{};
    // PM_NOREMOVE with a window filter shows b's key message and leaves it queued.
    EXPECT_TRUE(PeekMessageW(&msg, b.window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // The message range filter takes the key message from any window.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, b.window, 0, 0, PM_REMOVE));
    // A message posted with a null window is delivered with a null hwnd.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 5u);
    // Only a's mouse move remains, and then the queue is empty.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a.window);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(Messages, SendRunsAtOnceOnTheInterfaceThreadAndWaitsFromOthers) {
    Recorder target;
    // On the queue's own thread the procedure runs before SendMessageW returns, so seen already
    // holds one entry.
    EXPECT_EQ(SendMessageW(target.window, WM_GETDLGCODE, 0, 0), LRESULT(WM_GETDLGCODE) * 10);
    ASSERT_EQ(target.seen.size(), 1u);

    // Another thread's send and post are served by this thread's loop.
    LRESULT sentResult = 0;
    std::thread other([&] {
        // This send blocks until runLoop on the main thread dispatches it. The WM_CLOSE and quit
        // messages are posted only afterwards.
        sentResult = SendMessageW(target.window, WM_SIZE, 0, MAKELONG(640, 480));
        PostMessageW(target.window, WM_CLOSE, 0, 0);
        PostQuitMessage(0);
    });
    runLoop();
    other.join();
    EXPECT_EQ(sentResult, LRESULT(WM_SIZE) * 10);
    // The entries are the earlier WM_GETDLGCODE, then WM_SIZE with 640 in the low word and 480 in
    // the high word, then WM_CLOSE.
    ASSERT_EQ(target.seen.size(), 3u);
    EXPECT_EQ(target.seen[1].message, WM_SIZE);
    EXPECT_EQ(LOWORD(target.seen[1].lParam), 640);
    EXPECT_EQ(HIWORD(target.seen[1].lParam), 480);
    EXPECT_EQ(target.seen[2].message, WM_CLOSE);
}

TEST(Messages, DestroyedWindowsTakeNoMoreMessages) {
    // Allocated on the heap so the test controls the moment of destruction and can clear window
    // before the destructor runs.
    auto* target = new Recorder;
    HWND window = target->window;
    PostMessageW(window, WM_USER, 0, 0);
    EXPECT_TRUE(DestroyWindow(window));
    // DestroyWindow delivers WM_DESTROY and then WM_NCDESTROY synchronously. The posted WM_USER is
    // not among them.
    ASSERT_EQ(target->seen.size(), 2u);
    EXPECT_EQ(target->seen[0].message, WM_DESTROY);
    EXPECT_EQ(target->seen[1].message, WM_NCDESTROY);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // the queued one went too
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
    EXPECT_FALSE(DestroyWindow(window));
    // A null MSG pointer and a filter on a destroyed window both make GetMessageW return -1.
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetMessageW(&msg, window, 0, 0), -1);
    // Clearing the handle stops the destructor from destroying the window a second time.
    target->window = nullptr;
    delete target;
}

TEST(Messages, AnEventSourceFeedsAnEmptyQueue) {
    Recorder target;
    int calls = 0;
    // The source is called each time the loop finds the queue empty. On the third call it posts a
    // click and a quit.
    platform::messages::setEventSource([&] {
        if (++calls == 3) {
            PostMessageW(target.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(10, 20));
            PostQuitMessage(0);
        }
    });
    runLoop();
    // Cleared before the test ends, because the callback captures locals by reference.
    platform::messages::setEventSource(nullptr);
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(target.seen.size(), 1u);
    EXPECT_EQ(target.seen[0].message, WM_LBUTTONDOWN);
}

} // namespace
