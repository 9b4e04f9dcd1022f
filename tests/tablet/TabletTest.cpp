/*
 * Tests TTablet against a simulated tablet driver that is loaded from DRIVER_DIR through
 * FABRISK_LIBRARY_PATH. The driver's behaviour comes from a script file in the temporary folder. A
 * hidden window collects the WT_PACKET messages the driver posts, and pump dispatches everything
 * queued and hands over what was collected. The registry is also redirected to the folder, so
 * stored settings start empty.
 */
#include "tablet/Tablet.h"
#include "support/TestSupport.h"

#include "platform/kernel/Registry.h"

#include <gtest/gtest.h>

using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::writeFile;

namespace {

// A window that keeps the packet messages it receives, and the simulated driver on the path.
class Tablet : public testing::Test {
protected:
    void SetUp() override {
        // Every message is answered with 0; only WT_PACKET messages are kept.
        window = platform::messages::createWindow([this](HWND, UINT m, WPARAM w, LPARAM l) {
            if (m == WT_PACKET) {
                packets.push_back(TMessage{m, w, l, 0});
            }
            return LRESULT{0};
        });
    }
    void TearDown() override { DestroyWindow(window); }

    // Each test writes its script before it constructs and opens a tablet.
    void script(const std::string& text) { writeFile(folder.file("pen.txt"), text); }

    std::vector<TMessage> pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        // Exchanging with an empty vector means each pump returns only the packets that arrived
        // since the previous one.
        return std::exchange(packets, {});
    }

    TempFolder folder;
    ScopedEnv path{"FABRISK_LIBRARY_PATH", DRIVER_DIR};
    ScopedEnv scriptFile{"FABRISK_WINTAB_SCRIPT", folder.file("pen.txt")};
    ScopedEnv registry{"FABRISK_REGISTRY_DIR", folder.path()};
    HWND window = nullptr;
    std::vector<TMessage> packets;
};

TEST_F(Tablet, ChangeMaskNamesEachFieldThatChanged) {
    const struct {
        const char* packet;
        int mask;
    } steps[] = {
        {"packet 100 200 300 1 1 10 20 30", 0x20 | 0x40 | 0x80 | 0x100 | 0x400 | 0x1000},
        {"packet 100 200 300 1 1 10 20 30", 0},
        {"packet 100 200 301 1 1 10 20 30", 0x400},
        {"packet 100 200 301 1 1 10 20 31", 0x1000},
        {"packet 100 200 301 0x10001 1 10 20 31", 0}, // buttons above the low 16 bits
        {"packet 100 200 301 3 1 10 20 31", 0x40},
        {"packet 100 200 301 3 2 10 20 31", 0x20},
        {"packet 101 200 301 3 2 10 20 31", 0x80},
        {"packet 101 199 301 3 2 10 20 31", 0x100},
        {"packet 101 199 301 3 2 11 20 31", 0x1000},
        {"packet 101 199 301 3 2 11 21 31", 0x1000},
    };
    std::string text = "screen 1024 768\n";
    for (const auto& step : steps) {
        text += std::string(step.packet) + "\n";
    }
    script(text);
    TTablet tablet;
    ASSERT_TRUE(tablet.Open(window, nullptr));
    ASSERT_TRUE(tablet.IsReady());
    const auto messages = pump();
    // Each packet line yields one message; the screen line yields none.
    ASSERT_EQ(messages.size(), std::size(steps));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(tablet.ProcessPacket(messages[i]), steps[i].mask) << steps[i].packet;
    }
    EXPECT_EQ(tablet.Pos.x, 101);
    // The y value 199 is the value from the last packet, unchanged.
    EXPECT_EQ(tablet.Pos.y, 199); // screen pixels, y downwards
    EXPECT_EQ(tablet.Buttons, 3u);
    EXPECT_EQ(tablet.NPressure, 301u);
    // The seventh packet field went from 20 to 21 in the last step, and it appears as the
    // altitude.
    EXPECT_EQ(tablet.Orient.orAltitude, 21);
    EXPECT_EQ(tablet.ProcessPacket(messages[0]), 0); // already fetched
}

TEST_F(Tablet, DeviceNameAndMaximumPressure) {
    script("name Studio Pad\npressure 24 1047\n");
    TTablet tablet;
    ASSERT_TRUE(tablet.Open(window, nullptr));
    EXPECT_EQ(tablet.GetDeviceName(), u"Studio Pad");
    // The script gives the range 24 to 1047, and the maximum reported is their difference: 1047 -
    // 24 = 1023.
    EXPECT_EQ(tablet.MaxNPressure, 1023);
    EXPECT_NE(tablet.WTPacketsGet, nullptr);
    EXPECT_EQ(tablet.WTMgrOpen, nullptr); // the simulated driver lacks the manager calls
}

TEST_F(Tablet, StoredMaximumOverridesTheDevice) {
    script("pressure 0 511\n");
    {
        TTablet tablet;
        // Passing a key path makes Open look for a stored MaxNPressure under that path's Common
        // subkey in HKEY_CURRENT_USER.
        ASSERT_TRUE(tablet.Open(window, u"\\Software\\Brivonne\\Fabrisk\\4.0"));
        EXPECT_EQ(tablet.MaxNPressure, 511); // nothing stored: the device's maximum
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brivonne\\Fabrisk\\4.0\\Common", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto store = [&](const std::u16string& text) {
        // The size is in bytes and includes the terminator, so "300" stores (3 + 1) * 2 = 8 bytes.
        RegSetValueExW(key, u"MaxNPressure", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
    };
    store(u"300");
    {
        TTablet tablet;
        EXPECT_TRUE(tablet.Open(window, u"\\Software\\Brivonne\\Fabrisk\\4.0"));
        EXPECT_EQ(tablet.MaxNPressure, 300);
    }
    store(u"abc");
    {
        TTablet tablet;
        // Text that is not a number makes Open report failure, but the device opened before that
        // still counts as ready.
        EXPECT_FALSE(tablet.Open(window, u"\\Software\\Brivonne\\Fabrisk\\4.0"));
        EXPECT_EQ(tablet.MaxNPressure, 511); // what was set before the failure stays
        EXPECT_TRUE(tablet.IsReady());
    }
    RegCloseKey(key);
    // Drains the messages still queued before TearDown destroys the window.
    pump();
}

TEST_F(Tablet, FailuresLeaveAnInertObject) {
    {
        // A library path without the driver means no module gets loaded, and every call then
        // returns an empty result.
        ScopedEnv noDriver("FABRISK_LIBRARY_PATH", folder.path());
        TTablet tablet;
        EXPECT_EQ(tablet.Module, nullptr);
        EXPECT_FALSE(tablet.Open(window, nullptr));
        EXPECT_FALSE(tablet.IsReady());
        EXPECT_EQ(tablet.ProcessPacket(TMessage{WT_PACKET, 1, 0, 0}), 0);
        EXPECT_EQ(tablet.GetDeviceName(), u"");
    }
    // With a silent driver, Open fails and no context is created.
    script("silent\n");
    {
        TTablet tablet;
        EXPECT_FALSE(tablet.Open(window, nullptr));
        EXPECT_EQ(tablet.Context, nullptr);
    }
    // fail-open lets Open return true while IsReady stays false.
    script("fail-open\n");
    {
        TTablet tablet;
        EXPECT_TRUE(tablet.Open(window, nullptr));
        EXPECT_FALSE(tablet.IsReady());
    }
    // A faulting WTPacket makes ProcessPacket report no change for a packet that did arrive.
    script("fault WTPacket\nfault WTClose\npacket 1 1 1\n");
    {
        TTablet tablet;
        EXPECT_TRUE(tablet.Open(window, nullptr));
        const auto messages = pump();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(tablet.ProcessPacket(messages[0]), 0);
    } // the faulting WTClose is absorbed
    // A faulting WTInfoW makes Open fail and leaves the device name empty.
    script("fault WTInfoW\n");
    {
        TTablet tablet;
        EXPECT_FALSE(tablet.Open(window, nullptr));
        EXPECT_EQ(tablet.GetDeviceName(), u"");
    }
}

} // namespace
