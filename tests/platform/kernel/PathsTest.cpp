/*
 * Checks how Windows-style paths become native ones and how the temporary folder is reported.
 * toNative replaces a drive letter with the folder named in FABRISK_DRIVE_<letter> and falls back
 * to the root for an unmapped drive. A path that starts with one backslash goes on the current
 * drive, here C. Backslashes become slashes and doubled separators merge. GetTempPathW reports
 * TMPDIR, or /tmp when it is unset, in Windows form.
 */
#include "platform/kernel/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::paths::toNative;
using testing_support::ScopedEnv;

namespace {

TEST(Paths, WindowsPathsMapToNativeOnes) {
    ScopedEnv c("FABRISK_DRIVE_C", "/srv/drive-c/");
    ScopedEnv d("FABRISK_DRIVE_D", "/mnt/d");
    // Clearing E makes it an unmapped drive for the case list below.
    ScopedEnv e("FABRISK_DRIVE_E", std::nullopt);
    const struct {
        std::u16string_view windows;
        std::string native;
    } cases[] = {
        {u"C:\\Pattern", "/srv/drive-c/Pattern"},
        {u"c:/Brivonne\\Fabrisk4.0\\", "/srv/drive-c/Brivonne/Fabrisk4.0/"},
        {u"D:\\a\\\\b", "/mnt/d/a/b"},
        {u"E:\\Colors", "/Colors"}, // an unmapped drive is the root
        {u"\\Brivonne\\Fabrisk4.0", "/srv/drive-c/Brivonne/Fabrisk4.0"}, // the current drive
        {u"/tmp\\TU0001F.tub", "/tmp/TU0001F.tub"}, // native, with a unit's suffix
        {u"/home/user/.config\\Brivonne", "/home/user/.config/Brivonne"},
        {u"relative\\name.ini", "relative/name.ini"},
        {u"C:", "/srv/drive-c/"},
        {u"\\\uD55C\uAD6D", "/srv/drive-c/\xED\x95\x9C\xEA\xB5\xAD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toNative(c.windows), c.native) << platform::text::toUtf8(c.windows);
    }
}

TEST(Paths, TempPathEndsWithASeparator) {
    ScopedEnv tmp("TMPDIR", "/var/tmp/");
    WCHAR buffer[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    EXPECT_EQ(String(buffer), u"/var/tmp\\");
    // TMPDIR's trailing slash becomes a single backslash, so "/var/tmp\" is nine characters, and
    // the count leaves out the terminator.
    EXPECT_EQ(length, 9u);
    EXPECT_EQ(GetTempPathW(3, buffer), 10u); // too small: the size needed, terminator included

    ScopedEnv unset("TMPDIR", std::nullopt);
    GetTempPathW(MAX_PATH, buffer);
    EXPECT_EQ(String(buffer), u"/tmp\\");
}

} // namespace
