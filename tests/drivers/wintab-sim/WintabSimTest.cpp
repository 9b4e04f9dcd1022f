/*
 * Loads the simulated tablet driver by name, with its directory set in an environment variable,
 * and binds four entry points by name. A script file, named in another variable, decides what the
 * driver reports. The script sets the device name, pressure range, screen size, timed packets, and
 * the failures to inject. A window whose callback records every message receives the packet
 * notices. Each test writes the script first and then calls the entries, pumping messages to
 * collect what the driver posted.
 */
#include "platform/kernel/Kernel.h"
#include "platform/wintab/Wintab.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

// The driver as a program sees it: loaded by name from the library path, entries bound by name.
class Driver : public testing::Test {
protected:
    // The ASSERTs end the test before any call through a null entry. The window is created after
    // the entries are bound.
    void SetUp() override {
        module = LoadLibraryW(u"Wintab32.dll");
        ASSERT_NE(module, nullptr);
        info = reinterpret_cast<WTInfoWFunc>(GetProcAddress(module, "WTInfoW"));
        open = reinterpret_cast<WTOpenWFunc>(GetProcAddress(module, "WTOpenW"));
        close = reinterpret_cast<WTCloseFunc>(GetProcAddress(module, "WTClose"));
        packet = reinterpret_cast<WTPacketFunc>(GetProcAddress(module, "WTPacket"));
        ASSERT_TRUE(info && open && close && packet);
        window = platform::messages::createWindow([this](HWND, UINT m, WPARAM w, LPARAM l) {
            received.push_back({m, w, l});
            return LRESULT{0};
        });
    }
    void TearDown() override {
        DestroyWindow(window);
        FreeLibrary(module);
    }

    // The failure test rewrites this file between calls, and each call then follows the newest
    // text.
    void script(const std::string& text) { std::ofstream(folder.file("pen.txt")) << text; }

    // The context a tablet user asks for: messages, the six packet fields, screen pixels with y
    // growing downwards.
    LOGCONTEXTW systemContext(LONG width, LONG height) {
        LOGCONTEXTW context{};
        // The check that WTI_DEFCONTEXT returns the structure's size guards the copy that is
        // edited next. The negative y extent turns the tablet's upward y into the screen's
        // downward rows.
        EXPECT_EQ(info(WTI_DEFCONTEXT, 0, &context), sizeof context);
        context.lcOptions |= CXO_SYSTEM | CXO_MESSAGES;
        context.lcPktData = context.lcMoveMask = PACKETDATA;
        context.lcPktMode = 0;
        context.lcOutOrgX = context.lcOutOrgY = 0;
        context.lcOutExtX = width;
        context.lcOutExtY = -height;
        return context;
    }

    // Drains what is already queued without blocking. GetMessageW is used instead where the test
    // must wait for a delayed packet.
    void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }

    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };

    // The folder is declared before scriptFile, and so built before it, because scriptFile's value
    // asks it for a path.
    TempFolder folder;
    ScopedEnv path{"FABRISK_LIBRARY_PATH", DRIVER_DIR};
    ScopedEnv scriptFile{"FABRISK_WINTAB_SCRIPT", folder.file("pen.txt")};
    HMODULE module = nullptr;
    WTInfoWFunc info = nullptr;
    WTOpenWFunc open = nullptr;
    WTCloseFunc close = nullptr;
    WTPacketFunc packet = nullptr;
    HWND window = nullptr;
    std::vector<Message> received;
};

// The size query passes no buffer and returns bytes. 13 WCHARs is the twelve-character name plus
// its terminating null.
TEST_F(Driver, DescribesTheScriptedDevice) {
    script("name Studio Pad \xED\x95\x9C\npressure 10 2057\nscreen 800 600\n");
    EXPECT_NE(info(0, 0, nullptr), 0u);
    LOGCONTEXTW context{};
    info(WTI_DEFCONTEXT, 0, &context);
    EXPECT_EQ(context.lcMsgBase, WT_PACKET);
    EXPECT_EQ(context.lcOutExtX, 800);
    EXPECT_EQ(context.lcOutExtY, 600);

    WCHAR name[100];
    EXPECT_EQ(info(WTI_DEVICES, DVC_NAME, nullptr), 13 * sizeof(WCHAR));
    info(WTI_DEVICES, DVC_NAME, name);
    EXPECT_EQ(String(name), u"Studio Pad \uD55C");
    AXIS pressure{};
    info(WTI_DEVICES, DVC_NPRESSURE, &pressure);
    EXPECT_EQ(pressure.axMin, 10);
    EXPECT_EQ(pressure.axMax, 2057);
}

// A packet line holds x, y and pressure, optionally followed by buttons, cursor, azimuth, altitude
// and twist. The three packets post three WT_PACKET messages, with serials 1..3 in wParam and the
// context in lParam. Fetching serial 2 also discards serial 1. After close, a second close fails
// and the last packet can no longer be read.
TEST_F(Driver, DeliversStrokesAsPacketMessagesUntilFetched) {
    script("screen 800 600\n"
           "packet 10 20 300\n"
           "packet 799 0 512 0x10003 2 450 600 -30\n"
           "packet 5 599 0\n");
    LOGCONTEXTW description = systemContext(800, 600);
    HCTX context = open(window, &description, TRUE);
    ASSERT_NE(context, nullptr);
    pump();
    ASSERT_EQ(received.size(), 3u);
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].msg, WT_PACKET);
        EXPECT_EQ(received[i].wParam, i + 1); // the serial number
        EXPECT_EQ(received[i].lParam, reinterpret_cast<LPARAM>(context));
    }

    PACKET second{};
    ASSERT_TRUE(packet(context, 2, &second));
    EXPECT_EQ(second.pkCursor, 2u);
    EXPECT_EQ(second.pkButtons, 0x10003u);
    EXPECT_EQ(second.pkX, 799);
    EXPECT_EQ(second.pkY, 0); // screen pixels again after the tablet's upward y
    EXPECT_EQ(second.pkNormalPressure, 512u);
    EXPECT_EQ(second.pkOrientation.orAzimuth, 450);
    EXPECT_EQ(second.pkOrientation.orAltitude, 600);
    EXPECT_EQ(second.pkOrientation.orTwist, -30);
    EXPECT_FALSE(packet(context, 1, &second)); // older packets went with it
    EXPECT_FALSE(packet(context, 2, &second));
    PACKET third{};
    ASSERT_TRUE(packet(context, 3, &third));
    EXPECT_EQ(third.pkX, 5);
    EXPECT_EQ(third.pkY, 599);
    EXPECT_TRUE(close(context));
    EXPECT_FALSE(close(context));
    EXPECT_FALSE(packet(context, 3, &third));
}

// "sleep 20" delays the second packet, so the blocking GetMessageW gets both of the first two.
// "wait-file" holds the third packet until the named file exists. The test checks that nothing
// arrives within 50 ms, then creates the file.
TEST_F(Driver, StrokesAfterAPauseArriveLater) {
    const std::string ready = folder.file("ready");
    script("packet 1 1 1\nsleep 20\npacket 2 2 2\nwait-file " + ready + "\npacket 3 3 3\n");
    LOGCONTEXTW description = systemContext(1024, 768);
    HCTX context = open(window, &description, TRUE);
    MSG msg;
    for (int i = 0; i < 2; ++i) {
        ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
        DispatchMessageW(&msg);
    }
    ASSERT_EQ(received.size(), 2u);
    PACKET late{};
    EXPECT_TRUE(packet(context, 2, &late));
    EXPECT_EQ(late.pkNormalPressure, 2u);
    // The last stroke waits for its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    std::ofstream(ready).flush();
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    DispatchMessageW(&msg);
    EXPECT_EQ(received.size(), 3u);
    close(context);
}

// "silent" makes the info query return 0, and "fail-open" makes open return null. "fault" followed
// by an entry name makes that entry throw std::runtime_error. The final pump drains the packet
// message still queued from the faulted context.
TEST_F(Driver, ScriptedFailures) {
    script("silent\n");
    EXPECT_EQ(info(0, 0, nullptr), 0u);
    script("fail-open\n");
    LOGCONTEXTW description = systemContext(1024, 768);
    EXPECT_EQ(open(window, &description, TRUE), nullptr);
    script("fault WTPacket\npacket 1 1 1\n");
    HCTX context = open(window, &description, TRUE);
    ASSERT_NE(context, nullptr);
    PACKET p{};
    EXPECT_THROW(packet(context, 1, &p), std::runtime_error);
    close(context);
    script("fault WTInfoW\n");
    EXPECT_THROW(info(0, 0, nullptr), std::runtime_error);
    pump();
}

} // namespace
