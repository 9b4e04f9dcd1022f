/*
 * Drives the configuration dialog's tablet page against a simulated driver that reads a pen script
 * named by an environment variable. Each test writes the script before opening the dialog. It then
 * checks the name, maximum and current captions, the pressure the dialog keeps, and what OK stores
 * under Common/MaxNPressure. The fixture's members point the driver at the script for the whole
 * test; padOrigin swaps the driver path only while it measures the pad.
 */
#include "AppTestSupport.h"

#include "platform/kernel/Kernel.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using app_test::AppTest;
using testing_support::ScopedEnv;
namespace input = vcl::input;

// The dialog with the simulated tablet driver and its script.
class TabletPage : public AppTest {
protected:
    void script(const std::string& text) { testing_support::writeFile(scriptFile, text); }

    // Where the pad's top-left pixel lies on the screen; every dialog opens at the same place.
    POINT padOrigin() {
        // Without a driver the dialog lays out the same way, so the pad's screen position can be
        // taken from a dialog that is closed before the scripted one opens.
        ScopedEnv noDriver{"FABRISK_LIBRARY_PATH", root.file("no-driver")};
        auto form = openDialog();
        return form->pnTablet->ClientToScreen(POINT{0, 0});
    }

    // Serves messages until the caption reads `text` or a few seconds pass.
    static bool waitForCaption(TLabel* label, const String& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Captions change only while queued messages are handled, so the loop pumps them and
        // sleeps briefly between checks.
        while (label->Caption() != text && std::chrono::steady_clock::now() < end) {
            Application->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return label->Caption() == text;
    }

    // scriptFile is declared before scriptPath, which reads it while the fixture is constructed;
    // if the two are swapped, scriptPath reads an uninitialised string.
    std::string scriptFile = root.file("pen.txt");
    ScopedEnv driver{"FABRISK_LIBRARY_PATH", DRIVER_DIR};
    ScopedEnv scriptPath{"FABRISK_WINTAB_SCRIPT", scriptFile};
};

TEST_F(TabletPage, PressureIsCapturedOnlyOnThePadWhileTheTabletPageShows) {
    const POINT pad = padOrigin();
    const auto packet = [&](int x, int y, int pressure) {
        return "packet " + std::to_string(pad.x + x) + " " + std::to_string(pad.y + y) + " " +
               std::to_string(pressure) + "\n";
    };
    // The first packet comes while another page shows; the rest once the test has pressed
    // Reset on the Tablet page and says so.
    const std::string ready = root.file("ready");
    // Packets at x -5, x 289 and y 121 fall off the pad and carry 1900, so they must be ignored.
    // On the pad the caption keeps the highest of 700, 300 and 650, which is 700. The corners
    // (0,0) and (288,120) show that both pad edges count as inside.
    script("name Studio Pad\npressure 0 2047\n" + packet(10, 10, 1500) + "wait-file " + ready +
           "\n" + packet(-5, 10, 1900) + packet(289, 10, 1900) + packet(10, 121, 1900) +
           packet(0, 0, 700) + packet(288, 120, 300) + packet(10, 10, 650));
    auto form = openDialog();
    EXPECT_TRUE(form->tsTablet->Enabled());
    EXPECT_EQ(form->lbName->Caption(), u"Name : Studio Pad");
    EXPECT_EQ(form->lbMaximum->Caption(), u"Maximum : 2047");
    EXPECT_EQ(form->lbCurrent->Caption(), u"Current : 2047");
    EXPECT_EQ(form->FMaxNPressure, 2047);
    EXPECT_EQ(form->FTablet->NPressure, 1500u); // fetched although the page did not show

    form->PageControl1->SetActivePage(form->tsTablet);
    input::click(form->btnReset);
    EXPECT_EQ(form->lbCurrent->Caption(), u"Current : 0");
    testing_support::writeFile(ready, "");
    ASSERT_TRUE(waitForCaption(form->lbCurrent, u"Current : 700"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waiting until the last packet's 650 arrives proves it was delivered, so a caption still at
    // 700 shows that lower pressures never lower the maximum.
    while (form->FTablet->NPressure != 650 && std::chrono::steady_clock::now() < end) {
        Application->ProcessMessages();
    }
    EXPECT_EQ(form->lbCurrent->Caption(), u"Current : 700");
    // The page with its captured pressure, for looking at.
    if (const char* folder = std::getenv("FABRISK_PICTURE_DIR")) {
        EXPECT_TRUE(vcl::savePicture(form.get(), std::string(folder) + "/tablet-captured.png"));
    }
    input::click(form->btOK);
    EXPECT_EQ(stored(u"Common", u"MaxNPressure"), u"700");
}

TEST_F(TabletPage, StoredMaximumIsShownAndResetStoresZero) {
    script("name Studio Pad\npressure 24 1047\n");
    store(u"Common", u"MaxNPressure", u"600");
    {
        auto form = openDialog();
        // A driver range of 24 to 1047 shows as a maximum of 1023, the span between the two; the
        // current caption starts from the stored 600.
        EXPECT_EQ(form->lbMaximum->Caption(), u"Maximum : 1023");
        EXPECT_EQ(form->lbCurrent->Caption(), u"Current : 600");
        input::click(form->btOK);
        EXPECT_EQ(stored(u"Common", u"MaxNPressure"), u"600");
    }
    {
        auto form = openDialog();
        form->PageControl1->SetActivePage(form->tsTablet);
        input::click(form->btnReset);
        input::click(form->btOK);
        EXPECT_EQ(stored(u"Common", u"MaxNPressure"), u"0");
    }
    store(u"Common", u"MaxNPressure", u"strong");
    try {
        // Stored text that is not an integer makes the dialog's constructor throw the conversion
        // message.
        TConfigForm form(nullptr);
        ADD_FAILURE() << "the dialog was built";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"''strong'' is not a valid integer value");
    }
}

TEST_F(TabletPage, DriverThatDoesNotAnswerLeavesThePageDisabled) {
    // A driver that never answers and one whose open fails both leave the page disabled. Both
    // reset the kept maximum from the stored 600 to 0, and OK then stores that 0.
    for (const char* line : {"silent\n", "fail-open\n"}) {
        script(line);
        store(u"Common", u"MaxNPressure", u"600");
        auto form = openDialog();
        EXPECT_FALSE(form->tsTablet->Enabled()) << line;
        EXPECT_EQ(form->lbCurrent->Caption(), u"Current");
        EXPECT_EQ(form->FMaxNPressure, 0);
        input::click(form->btOK);
        EXPECT_EQ(stored(u"Common", u"MaxNPressure"), u"0");
    }
}

} // namespace
