/*
 * One process-wide message queue serves every window, and each window is a handle object holding
 * its procedure. Posted messages wait in a deque until GetMessageW or PeekMessageW takes the first
 * one that passes the window and range filter. SendMessageW calls the procedure directly on the
 * user interface thread, which is the first thread to make a window, send or pump messages. From
 * any other thread it queues a SentMessage and blocks on its future until that thread serves it
 * through serveSent at the start of each pump. Every arrival bumps changes and notifies wake, and
 * an optional event source is polled when nothing is queued.
 */
#include "platform/kernel/Messages.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <time.h>

// Deriving from Object puts windows in the handle table, so an HWND is the address lookup finds.
struct HWND__ : platform::kernel::Object {
    explicit HWND__(platform::messages::WindowProcedure procedure)
        : procedure(std::move(procedure)) {}
    platform::messages::WindowProcedure procedure;
};

namespace {

struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::promise<LRESULT> result;
};

struct Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::uint64_t changes = 0; // counts every arrival, so a waiting loop knows to look again
    bool quit = false;
    int quitCode = 0;
    std::function<void()> source;
    std::thread::id uiThread;
};

Queue& queue() {
    static Queue* instance = new Queue; // never destroyed: other threads may post during exit
    return *instance;
}

void claimThread() {
    std::lock_guard guard(queue().lock);
    // The first thread to get here keeps the role; later calls leave it unchanged.
    if (queue().uiThread == std::thread::id()) {
        queue().uiThread = std::this_thread::get_id();
    }
}

std::shared_ptr<HWND__> windowFor(HWND window) {
    auto found = platform::kernel::lookup<HWND__>(static_cast<platform::kernel::Object*>(window));
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return found;
}

LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto target = windowFor(window);
    // A destroyed window or one without a procedure yields 0.
    return target && target->procedure ? target->procedure(window, message, wParam, lParam) : 0;
}

// Serves messages other threads sent, in the order they arrived.
void serveSent() {
    for (;;) {
        std::shared_ptr<SentMessage> next;
        {
            std::lock_guard guard(queue().lock);
            if (queue().sent.empty()) {
                return;
            }
            next = std::move(queue().sent.front());
            queue().sent.pop_front();
        }
        // The procedure runs outside the queue lock, since it may post, and posting takes that
        // lock.
        next->result.set_value(
            callProcedure(next->window, next->message, next->wParam, next->lParam));
    }
}

bool matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    const bool windowMatches = !window || msg.hwnd == window;
    // A filter of 0 and 0 accepts every message number.
    const bool rangeMatches = (filterMin == 0 && filterMax == 0) ||
                              (msg.message >= filterMin && msg.message <= filterMax);
    return windowMatches && rangeMatches;
}

// The first posted message the filter accepts, else a pending quit (which every filter accepts).
bool take(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (matches(*it, window, filterMin, filterMax)) {
            *out = *it;
            if (remove) {
                q.posted.erase(it);
            }
            return true;
        }
    }
    if (q.quit) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {}};
        q.quit = !remove;
        return true;
    }
    return false;
}

bool validFilter(MSG* msg, HWND window) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A window filter must name a live window; a null window accepts all.
    return !window || windowFor(window);
}

} // namespace

namespace platform::messages {

HWND createWindow(WindowProcedure procedure) {
    claimThread();
    return static_cast<HWND>(kernel::addHandle(std::make_shared<HWND__>(std::move(procedure))));
}

void setEventSource(std::function<void()> source) {
    std::lock_guard guard(queue().lock);
    queue().source = std::move(source);
    ++queue().changes;
    queue().wake.notify_all();
}

bool isUserInterfaceThread() {
    std::lock_guard guard(queue().lock);
    return queue().uiThread == std::this_thread::get_id();
}

} // namespace platform::messages

BOOL IsWindow(HWND window) {
    return platform::kernel::lookup<HWND__>(static_cast<platform::kernel::Object*>(window)) ? TRUE
                                                                                            : FALSE;
}

BOOL DestroyWindow(HWND window) {
    if (!windowFor(window)) {
        return FALSE;
    }
    // Both notifications go out before the handle is removed, because callProcedure finds the
    // window through the table and would reach nothing afterwards.
    callProcedure(window, WM_DESTROY, 0, 0);
    callProcedure(window, WM_NCDESTROY, 0, 0);
    platform::kernel::removeHandle(window);
    std::lock_guard guard(queue().lock);
    // Dropping messages still queued for the window keeps later dispatches from aiming at a
    // removed handle.
    std::erase_if(queue().posted, [window](const MSG& msg) { return msg.hwnd == window; });
    return TRUE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed and queues a thread message, which DispatchMessageW ignores.
    if (window && !windowFor(window)) {
        return FALSE;
    }
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    q.posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {}});
    ++q.changes;
    q.wake.notify_all();
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!windowFor(window)) {
        return 0;
    }
    claimThread();
    // On the user interface thread the procedure is called at once; queuing would wait on a thread
    // that is itself.
    if (platform::messages::isUserInterfaceThread()) {
        return callProcedure(window, message, wParam, lParam);
    }
    auto sent = std::make_shared<SentMessage>(SentMessage{window, message, wParam, lParam, {}});
    auto result = sent->result.get_future();
    {
        std::lock_guard guard(queue().lock);
        queue().sent.push_back(std::move(sent));
        ++queue().changes;
        queue().wake.notify_all();
    }
    // Blocks until the user interface thread's serveSent fulfils the promise.
    return result.get();
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!validFilter(msg, window)) {
        // -1 is the error result, kept apart from FALSE, which means WM_QUIT.
        return -1;
    }
    claimThread();
    Queue& q = queue();
    for (;;) {
        serveSent();
        std::uint64_t seen;
        std::function<void()> source;
        {
            std::lock_guard guard(q.lock);
            // The count is read before take, so any arrival after this point changes it and the
            // wait below returns at once rather than missing it.
            seen = q.changes;
            source = q.source;
        }
        if (take(msg, window, filterMin, filterMax, true)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (source) {
            // The source runs without the lock and may post messages, so the queue is checked
            // again right after.
            source();
            if (take(msg, window, filterMin, filterMax, true)) {
                return msg->message == WM_QUIT ? FALSE : TRUE;
            }
        }
        std::unique_lock guard(q.lock);
        // Polls every 5 ms while a source is set and every 50 ms otherwise; any arrival ends the
        // wait sooner.
        const auto interval = std::chrono::milliseconds(source ? 5 : 50);
        q.wake.wait_for(guard, interval, [&] { return q.changes != seen; });
    }
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (!validFilter(msg, window)) {
        return FALSE;
    }
    claimThread();
    serveSent();
    const bool remove = removeMessage & PM_REMOVE;
    if (take(msg, window, filterMin, filterMax, remove)) {
        return TRUE;
    }
    std::function<void()> source;
    {
        std::lock_guard guard(queue().lock);
        source = queue().source;
    }
    if (source) {
        source();
        return take(msg, window, filterMin, filterMax, remove) ? TRUE : FALSE;
    }
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    // Thread messages, with no window, are not dispatched.
    if (!msg || !msg->hwnd) {
        return 0;
    }
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    q.quit = true;
    q.quitCode = exitCode;
    ++q.changes;
    q.wake.notify_all();
}

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds on the monotonic clock, cut to 32 bits, so the count wraps about every 49.7
    // days.
    return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}
