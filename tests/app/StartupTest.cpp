/*
 * Runs the configuration utility's startup in a child process and judges it by the message boxes
 * it shows. Startup::runExpecting returns 10 when the utility itself returns nonzero, 11 when the
 * box texts differ, and 0 otherwise. nameIsHeld is used after the child ends to see whether a
 * named mutex still exists. The tests cover the two mutex guards, a folder that cannot be created,
 * and the picture run.
 */
#include "AppTestSupport.h"

#include "app/Startup.h"
#include "platform/kernel/Kernel.h"

namespace {

using app_test::AppTest;
using testing_support::runInChild;
using testing_support::ScopedEnv;

const char16_t* const utilityMutex = u"FabriskDesignCAD(Configuration)";
const char16_t* const mainApplicationMutex = u"FabriskDesignCAD";

// Opening succeeds only while some handle keeps the named mutex alive, so true after the child
// ends means another holder remains.
bool nameIsHeld(const char16_t* name) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (mutex) {
        CloseHandle(mutex);
    }
    return mutex != nullptr;
}

// Runs the utility in a child and answers 0 when it ended with exactly these boxes.
class Startup : public AppTest {
protected:
    // Box texts are compared in order and in full, so an extra box fails just as a missing one
    // does.
    int runExpecting(const std::vector<String>& boxes) {
        return runInChild([&] {
            if (RunConfiguration() != 0) {
                return 10;
            }
            std::vector<String> shown;
            for (const auto& box : backend->boxes) {
                shown.push_back(box.text);
            }
            return shown == boxes ? 0 : 11;
        });
    }
};

TEST_F(Startup, SecondCopyIsTurnedAwayWithoutDisturbingTheFirst) {
    HANDLE first = CreateMutexW(nullptr, TRUE, utilityMutex);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(runExpecting({u"Application Already Running."}), 0);
    // The refused child must leave the first holder's mutex alone; the test's own handle still
    // keeps the name alive.
    EXPECT_TRUE(nameIsHeld(utilityMutex));
    // Nothing was created before the refusal.
    EXPECT_FALSE(std::filesystem::exists(appData() + "/Brivonne"));
    ReleaseMutex(first);
    CloseHandle(first);
}

TEST_F(Startup, RunningMainApplicationTurnsTheUtilityAwayEachTime) {
    HANDLE designer = CreateMutexW(nullptr, TRUE, mainApplicationMutex);
    ASSERT_NE(designer, nullptr);
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(runExpecting({u"After Close Fabrisk Application, try again!"}), 0);
        // Each refused start leaves the utility's own name free, so the second refusal cannot come
        // from a mutex left over by the first.
        EXPECT_FALSE(nameIsHeld(utilityMutex));
    }
    ReleaseMutex(designer);
    CloseHandle(designer);
}

TEST_F(Startup, FolderThatCannotBeCreatedIsShownAndTheProgramEnds) {
    // A plain file at the first folder level makes creating the folders beneath it fail.
    testing_support::writeFile(appData() + "/Brivonne", "a file in the way");
    const String message =
        u"Cannot create " + platform::text::fromUtf8(appData()) + u"\\Brivonne\\Fabrisk4.0";
    EXPECT_EQ(runExpecting({message}), 0);
    EXPECT_FALSE(nameIsHeld(utilityMutex));
}

TEST_F(Startup, PictureRunSavesTheDialogAndEachPageThenEnds) {
    const std::string folder = root.file("pictures");
    // Setting this variable makes the run show no box. It writes the dialog and each page as an
    // image larger than 1000 bytes, and then ends.
    ScopedEnv pictures{"FABRISK_CONFIG_PICTURES", folder};
    EXPECT_EQ(runExpecting({}), 0);
    for (const char* name :
         {"fabrisk-config", "fabrisk-config-1-tsDirectory", "fabrisk-config-2-tsLanguage",
          "fabrisk-config-3-tsTablet", "fabrisk-config-4-SizeType", "fabrisk-config-5-rbUnit",
          "fabrisk-config-6-FileOpen"}) {
        EXPECT_GT(std::filesystem::file_size(folder + "/" + name + ".png"), 1000u) << name;
    }
    EXPECT_FALSE(nameIsHeld(utilityMutex));
    // The picture run is a cancelled dialog: nothing stored, the folders made.
    EXPECT_EQ(stored(u"Common", u"Language"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(statusDir()));
}

} // namespace
