/*
 * Checks the version and shell-folder queries against environment overrides: the platform id that
 * GetVersionExW reports, and the application data folder found by the shell's two-step lookup.
 */
#include "platform/kernel/SystemInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testing_support::ScopedEnv;

namespace {

// Returns the platform id; a failing call is recorded as a test failure, and the zeroed field is
// returned.
DWORD platformId() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_TRUE(GetVersionExW(&info));
    return info.dwPlatformId;
}

TEST(SystemInfo, VersionReportsTheNtFamilyUnlessOverridden) {
    {
        ScopedEnv id("FABRISK_PLATFORM_ID", std::nullopt);
        EXPECT_EQ(platformId(), VER_PLATFORM_WIN32_NT);
    }
    {
        // Setting the override to 1 makes the call report the Windows 9x family.
        ScopedEnv id("FABRISK_PLATFORM_ID", "1");
        EXPECT_EQ(platformId(), VER_PLATFORM_WIN32_WINDOWS);
    }
    OSVERSIONINFOW small{};
    // The test expects a declared size of 100 to be refused.
    small.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExW(&small));
    EXPECT_FALSE(GetVersionExW(nullptr));
}

// The shell's two steps, as the settings utility takes them.
String appData() {
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list))) {
        // The two markers tell which of the two steps failed.
        return u"<failed>";
    }
    WCHAR path[MAX_PATH];
    const BOOL ok = SHGetPathFromIDListW(list, path);
    // The item list is freed whether or not the path lookup worked.
    CoTaskMemFree(list);
    return ok ? String(path) : u"<no path>";
}

TEST(SystemInfo, AppDataFolderComesFromTheEnvironment) {
    ScopedEnv config("XDG_CONFIG_HOME", "/home/designer/settings");
    ScopedEnv home("HOME", "/home/designer");
    EXPECT_EQ(appData(), u"/home/designer/settings");
    {
        ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
        // Without XDG_CONFIG_HOME, the folder is HOME followed by /.config.
        EXPECT_EQ(appData(), u"/home/designer/.config");
        ScopedEnv noHome("HOME", std::nullopt);
        EXPECT_EQ(appData(), u"<failed>");
    }
    // A 301-character path is longer than MAX_PATH, so the second step fails.
    ScopedEnv tooLong("XDG_CONFIG_HOME", "/" + std::string(300, 'x'));
    EXPECT_EQ(appData(), u"<no path>");

    LPITEMIDLIST list = nullptr;
    // The other folder id tested here is refused and leaves the list null.
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x0005, &list), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

} // namespace
