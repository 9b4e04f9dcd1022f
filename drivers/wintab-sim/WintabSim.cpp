// The simulated driver's entry points. Contexts deliver the script's strokes as packet messages
// to the window they were opened on; each packet waits in the context's queue until fetched.

#include "SimScript.h"

#include "platform/kernel/Messages.h"
#include "platform/wintab/Wintab.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using wintabsim::PenEvent;
using wintabsim::Script;

// One packed packet, kept with the serial number it was announced under.
struct QueuedPacket {
    UINT serial;
    std::vector<BYTE> bytes;
};

// One open context. Its address is the handle given to callers, and it lives in contexts until
// WTClose. lock guards queue, nextSerial and closing, and the delivery thread waits on wake.
struct Context {
    HWND window = nullptr;
    LOGCONTEXTW description{};
    Script script;
    std::mutex lock;
    std::deque<QueuedPacket> queue;
    UINT nextSerial = 1;
    std::condition_variable wake;
    bool closing = false;
    std::thread delivery;
};

// Guards the contexts list only; find returns a pointer after releasing it.
std::mutex contextsLock;
std::vector<std::unique_ptr<Context>> contexts;

Context* find(HCTX handle) {
    std::lock_guard guard(contextsLock);
    for (const auto& context : contexts) {
        // Handles are compared as addresses, so a closed or unknown handle finds nothing.
        if (reinterpret_cast<HCTX>(context.get()) == handle) {
            return context.get();
        }
    }
    return nullptr;
}

void checkFault(const Script& script, const char* entry) {
    if (script.faultsIn(entry)) {
        // The exception leaves the entry point as it is, so a script can make any listed call
        // throw.
        throw std::runtime_error(std::string("simulated fault in ") + entry);
    }
}

LOGCONTEXTW defaultContext(const Script& script) {
    LOGCONTEXTW context{};
    const std::u16string_view name = u"Simulated Tablet Context";
    std::copy(name.begin(), name.end(), context.lcName);
    context.lcMsgBase = WT_DEFBASE;
    context.lcPktRate = 100;
    context.lcPktData = PK_X | PK_Y | PK_BUTTONS;
    context.lcMoveMask = PK_X | PK_Y;
    context.lcBtnDnMask = 0xFFFFFFFF;
    context.lcBtnUpMask = 0xFFFFFFFF;
    // The input, output and system extents all take the scripted screen size, so the default
    // output matches the tablet one to one.
    context.lcInExtX = context.lcOutExtX = context.lcSysExtX = script.screenWidth;
    context.lcInExtY = context.lcOutExtY = context.lcSysExtY = script.screenHeight;
    return context;
}

// Maps a tablet coordinate into the context's output; a negative extent turns the axis over.
LONG mapAxis(long value, long inExtent, LONG outOrigin, LONG outExtent) {
    // A zero or negative input extent maps everything to the origin, which avoids a division by
    // zero.
    if (inExtent <= 0) {
        return outOrigin;
    }
    if (outExtent >= 0) {
        return static_cast<LONG>(outOrigin + value * outExtent / inExtent);
    }
    // A negative output extent flips the axis: with 768 in, -768 out and origin 0, value 767 maps
    // to 0 and value 0 maps to 767.
    return static_cast<LONG>(outOrigin +
                             (inExtent - 1 - value) * -static_cast<long>(outExtent) / inExtent);
}

template <typename T> void append(std::vector<BYTE>& out, const T& value) {
    // The value's raw bytes in host order, with no padding between fields.
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// The requested fields of one event, in the interface's field order.
std::vector<BYTE> pack(const Context& context, HCTX handle, const PenEvent& event, UINT serial) {
    const LOGCONTEXTW& d = context.description;
    // Tablets count y upwards; the script speaks in screen pixels.
    const long tabletX = event.x;
    // With a screen height of 768, a script y of 0 becomes tablet y 767; a negative lcOutExtY
    // flips it back to 0 through mapAxis.
    const long tabletY = context.script.screenHeight - 1 - event.y;
    std::vector<BYTE> out;
    // Fields are appended in a fixed order, and only those in lcPktData, so a reader using the
    // same mask can walk the bytes.
    const WTPKT fields = d.lcPktData;
    if (fields & PK_CONTEXT) {
        append(out, handle);
    }
    if (fields & PK_STATUS) {
        append(out, UINT{0});
    }
    if (fields & PK_TIME) {
        append(out, GetTickCount());
    }
    if (fields & PK_CHANGED) {
        // PK_CHANGED always reports the whole requested mask.
        append(out, fields);
    }
    if (fields & PK_SERIAL_NUMBER) {
        append(out, serial);
    }
    if (fields & PK_CURSOR) {
        append(out, static_cast<UINT>(event.cursor));
    }
    if (fields & PK_BUTTONS) {
        append(out, static_cast<DWORD>(event.buttons));
    }
    if (fields & PK_X) {
        append(out, mapAxis(tabletX, d.lcInExtX, d.lcOutOrgX, d.lcOutExtX));
    }
    if (fields & PK_Y) {
        append(out, mapAxis(tabletY, d.lcInExtY, d.lcOutOrgY, d.lcOutExtY));
    }
    if (fields & PK_Z) {
        append(out, LONG{0});
    }
    if (fields & PK_NORMAL_PRESSURE) {
        append(out, static_cast<UINT>(event.pressure));
    }
    if (fields & PK_TANGENT_PRESSURE) {
        append(out, UINT{0});
    }
    if (fields & PK_ORIENTATION) {
        append(out, ORIENTATION{event.azimuth, event.altitude, event.twist});
    }
    return out;
}

void deliver(Context& context, const PenEvent& event) {
    const HCTX handle = reinterpret_cast<HCTX>(&context);
    UINT serial;
    {
        // The serial is taken and the packet queued under one lock, so queue order follows serial
        // order even with two threads delivering.
        std::lock_guard guard(context.lock);
        serial = context.nextSerial++;
        context.queue.push_back({serial, pack(context, handle, event, serial)});
    }
    // The message goes out after the packet is queued, so a handler that calls WTPacket with this
    // serial finds it; without CXO_MESSAGES the caller must poll.
    if (context.description.lcOptions & CXO_MESSAGES) {
        PostMessageW(context.window, context.description.lcMsgBase, serial,
                     reinterpret_cast<LPARAM>(handle));
    }
}

// Strokes before the script's first pause arrive at once; the rest follow on their own thread.
void startDelivery(Context& context) {
    const auto& events = context.script.events;
    auto firstPause = std::find_if(events.begin(), events.end(), [](auto& e) { return e.pause; });
    // These packets are queued before WTOpenW returns the handle.
    std::for_each(events.begin(), firstPause, [&](const PenEvent& e) { deliver(context, e); });
    if (firstPause == events.end()) {
        return;
    }
    const std::size_t from = static_cast<std::size_t>(firstPause - events.begin());
    // The thread holds the context by reference; WTClose joins it before the context is destroyed.
    context.delivery = std::thread([&context, from] {
        const auto& all = context.script.events;
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].pause && !all[i].waitFile.empty()) {
                std::unique_lock guard(context.lock);
                // Polls every 10 ms until the file exists; closing ends the wait and the thread at
                // once.
                while (!std::filesystem::exists(all[i].waitFile)) {
                    if (context.wake.wait_for(guard, std::chrono::milliseconds(10),
                                              [&] { return context.closing; })) {
                        return;
                    }
                }
            } else if (all[i].pause) {
                std::unique_lock guard(context.lock);
                // wait_for releases the lock while sleeping, and a close cuts the pause short.
                if (context.wake.wait_for(guard, std::chrono::milliseconds(all[i].sleepMs),
                                          [&] { return context.closing; })) {
                    return;
                }
            } else {
                // Called after the pause's lock is released, because deliver takes the lock
                // itself.
                deliver(context, all[i]);
            }
        }
    });
}

UINT copyOut(LPVOID output, const void* data, std::size_t size) {
    // A null output only reports the size, so callers can ask for the size first.
    if (output) {
        std::memcpy(output, data, size);
    }
    return static_cast<UINT>(size);
}

UINT deviceInfo(const Script& script, UINT index, LPVOID output) {
    switch (index) {
    case DVC_NAME:
        // The size counts the terminating null: the default 20-character name gives 42 bytes.
        return copyOut(output, script.name.c_str(), (script.name.size() + 1) * sizeof(WCHAR));
    case DVC_X:
    case DVC_Y: {
        const long extent = index == DVC_X ? script.screenWidth : script.screenHeight;
        // Coordinates run from 0 to one less than the extent: 0 to 1023 for a 1024-pixel width.
        const AXIS axis{0, static_cast<LONG>(extent - 1), 0, 0};
        return copyOut(output, &axis, sizeof axis);
    }
    case DVC_NPRESSURE: {
        const AXIS axis{static_cast<LONG>(script.pressureMin),
                        static_cast<LONG>(script.pressureMax), 0, 0};
        return copyOut(output, &axis, sizeof axis);
    }
    case DVC_ORIENTATION: {
        // Azimuth, altitude and twist, in the same order as the three values in ORIENTATION.
        const AXIS axes[3] = {{0, 3600, 0, 0}, {-900, 900, 0, 0}, {0, 3600, 0, 0}};
        return copyOut(output, axes, sizeof axes);
    }
    default:
        return 0;
    }
}

} // namespace

extern "C" {

UINT WTInfoW(UINT category, UINT index, LPVOID output) {
    // The script is reread on every call, so edits to the file take effect at the next query.
    const Script script = wintabsim::loadScript();
    checkFault(script, "WTInfoW");
    if (category == 0) {
        // A silent script makes the presence check report no tablet.
        return script.silent ? 0 : static_cast<UINT>(sizeof(LOGCONTEXTW));
    }
    if (category == WTI_DEFCONTEXT || category == WTI_DEFSYSCTX) {
        const LOGCONTEXTW context = defaultContext(script);
        return copyOut(output, &context, sizeof context);
    }
    if (category == WTI_DEVICES) {
        return deviceInfo(script, index, output);
    }
    // Any other category reports nothing.
    return 0;
}

HCTX WTOpenW(HWND window, LPLOGCONTEXTW description, BOOL) {
    Script script = wintabsim::loadScript();
    checkFault(script, "WTOpenW");
    // The enable flag is ignored; failOpen, a null description or a dead window yields a null
    // handle.
    if (script.failOpen || !description || !IsWindow(window)) {
        return nullptr;
    }
    auto context = std::make_unique<Context>();
    context->window = window;
    context->description = *description;
    context->script = std::move(script);
    Context* opened = context.get();
    {
        std::lock_guard guard(contextsLock);
        // The context is registered before delivery starts, so packet calls caused by its first
        // messages can find it.
        contexts.push_back(std::move(context));
    }
    startDelivery(*opened);
    return reinterpret_cast<HCTX>(opened);
}

BOOL WTClose(HCTX handle) {
    Context* context = find(handle);
    if (!context) {
        return FALSE;
    }
    checkFault(context->script, "WTClose");
    {
        // The flag is set under the lock that the waits use, so the thread cannot miss it between
        // its check and its sleep.
        std::lock_guard guard(context->lock);
        context->closing = true;
    }
    context->wake.notify_all();
    if (context->delivery.joinable()) {
        // The join must finish before the erase, because the thread still reads the context.
        context->delivery.join();
    }
    std::lock_guard guard(contextsLock);
    // Erasing destroys the context; messages still in the window's queue then name a handle that
    // find rejects.
    std::erase_if(contexts, [context](const auto& c) { return c.get() == context; });
    return TRUE;
}

// Fetches the packet with that serial number; it and every older packet leave the queue.
BOOL WTPacket(HCTX handle, UINT serial, LPVOID packet) {
    Context* context = find(handle);
    if (!context) {
        return FALSE;
    }
    checkFault(context->script, "WTPacket");
    std::lock_guard guard(context->lock);
    auto found = std::find_if(context->queue.begin(), context->queue.end(),
                              [serial](const QueuedPacket& p) { return p.serial == serial; });
    // An unknown serial leaves the queue untouched.
    if (found == context->queue.end()) {
        return FALSE;
    }
    if (packet) {
        std::memcpy(packet, found->bytes.data(), found->bytes.size());
    }
    // With serials 3, 4 and 5 queued, fetching 4 removes 3 and 4 and leaves 5; a null packet still
    // removes them.
    context->queue.erase(context->queue.begin(), found + 1);
    return TRUE;
}

int WTPacketsGet(HCTX handle, int maxPackets, LPVOID packets) {
    Context* context = find(handle);
    if (!context || maxPackets <= 0) {
        return 0;
    }
    std::lock_guard guard(context->lock);
    // Takes the oldest packets first, at most maxPackets of them.
    const int count = std::min(maxPackets, static_cast<int>(context->queue.size()));
    auto* out = static_cast<BYTE*>(packets);
    for (int i = 0; i < count; ++i) {
        const auto& bytes = context->queue.front().bytes;
        if (out) {
            // Packets are placed one after another in the buffer; with a null buffer they are
            // dropped all the same.
            out = std::copy(bytes.begin(), bytes.end(), out);
        }
        context->queue.pop_front();
    }
    return count;
}

BOOL WTEnable(HCTX handle, BOOL) {
    // Only checks that the handle is known; the flag changes nothing.
    return find(handle) ? TRUE : FALSE;
}

BOOL WTGetW(HCTX handle, LPLOGCONTEXTW description) {
    Context* context = find(handle);
    if (!context || !description) {
        return FALSE;
    }
    *description = context->description;
    // Returns the description as it was given to WTOpenW.
    return TRUE;
}

} // extern "C"
