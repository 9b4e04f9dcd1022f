/*
 * Checks how the suite's paths are derived: the install folder comes from the stored
 * Directory/DefaultDir value, or from the fallback folder when that value is absent or empty. It
 * also checks the fixed version and registry texts, and the application-data folder that is
 * resolved from the environment.
 */
#include "AppTestSupport.h"

#include "app/Define.h"
#include "platform/kernel/Kernel.h"

namespace {

using app_test::AppTest;
using testing_support::ScopedEnv;

TEST_F(AppTest, SuitePathsComeFromTheStoredInstallFolderOrTheFallback) {
    const struct {
        std::optional<String> stored;
        String installDir;
    } cases[] = {
        {std::nullopt, u"C:\\Brivonne\\Fabrisk4.0"},
        {u"", u"C:\\Brivonne\\Fabrisk4.0"},
        {u"D:\\Suite", u"D:\\Suite"},
    };
    // The cases share one store and run in order. The first stores nothing and the second stores
    // an empty value, yet both must still give the fallback folder.
    for (const auto& c : cases) {
        if (c.stored) {
            store(u"Directory", u"DefaultDir", *c.stored);
        }
        ComputeSuitePaths();
        EXPECT_EQ(InstallDir, c.installDir);
        EXPECT_EQ(GetInstallDir(), c.installDir);
    }
    EXPECT_EQ(VersionText, u"4.0");
    EXPECT_EQ(RegistryPath, u"\\Software\\Brivonne\\Fabrisk\\4.0");
    EXPECT_EQ(AppDataDir, platform::text::fromUtf8(appData()));
}

TEST_F(AppTest, InstallFolderStoredAsANumberStopsWithTheStoresMessage) {
    // A number where text is expected must raise the store's own type message, not be read as a
    // folder.
    storeNumber(u"Directory", u"DefaultDir", 7);
    try {
        ComputeSuitePaths();
        FAIL() << "a number read as the install folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Invalid data type for 'DefaultDir'");
    }
}

TEST_F(AppTest, UnresolvedApplicationDataFolderIsEmpty) {
    ScopedEnv noConfig{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv noHome{"HOME", std::nullopt};
    // With both variables removed there is nothing to resolve, so the lookup gives empty text,
    // just as an unknown folder id does.
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), u"");
    EXPECT_EQ(GetSpecialFolder(-1), u"");
    ComputeSuitePaths();
    EXPECT_EQ(AppDataDir, u"");
}

} // namespace
