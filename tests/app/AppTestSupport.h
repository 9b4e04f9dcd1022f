/*
 * Supplies a gtest fixture that installs the headless backend and points each folder the utility
 * uses at a fresh temporary tree. It adds helpers that write and read entries under the suite's
 * key in the machine hive and open the dialog the way the application does. The environment
 * members run in declaration order, after root exists, because they build their paths from it.
 */
#pragma once
// Each test of the settings utility runs on the headless backend with its own registry hives,
// application-data folder and runtime folder, and without a tablet driver unless it asks for one.

#include "app/Config_f.h"
#include "platform/vcl/HeadlessBackend.h"
#include "platform/vcl/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace app_test {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Returns the path it created so a member initializer can both make the folder and hand it to
// ScopedEnv.
inline std::string makeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        // The backend is installed before any window is built, and backend keeps the headless one
        // so tests can inspect the message boxes it recorded.
        vcl::setBackend(vcl::makeHeadlessBackend());
        backend = vcl::headless();
    }
    // Messages still queued when a test ends are handled before the fixture's members, and with
    // them the environment settings, are torn down.
    ~AppTest() override { Application->ProcessMessages(); }

    static String suiteKey(const String& section) {
        return u"\\Software\\Brivonne\\Fabrisk\\4.0\\" + section;
    }
    static void store(const String& section, const String& entry, const String& text) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // ASSERT_TRUE inside a void helper ends only this helper on failure, not the calling test.
        ASSERT_TRUE(registry.OpenKey(suiteKey(section), true));
        registry.WriteString(entry, text);
    }
    static void storeNumber(const String& section, const String& entry, int value) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(suiteKey(section), true));
        registry.WriteInteger(entry, value);
    }
    // The stored text, or nothing when the entry is missing.
    static std::optional<String> stored(const String& section, const String& entry) {
        TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(suiteKey(section)) || !registry.ValueExists(entry)) {
            return std::nullopt;
        }
        return registry.ReadString(entry);
    }

    std::string appData() const { return root.file("config"); }
    std::string statusDir() const { return appData() + "/Brivonne/Fabrisk4.0/Fabrisk"; }
    std::string statusFile() const { return statusDir() + "/status.ini"; }
    void setStatus(const std::string& text) {
        makeFolder(statusDir());
        testing_support::writeFile(statusFile(), text);
    }

    // The dialog as the application shows it.
    std::unique_ptr<TConfigForm> openDialog() {
        auto form = std::make_unique<TConfigForm>(nullptr);
        // Show followed by ProcessMessages lets the messages posted while opening run before the
        // test inspects the form.
        form->Show();
        Application->ProcessMessages();
        return form;
    }

    TempFolder root;
    ScopedEnv registryDir{"FABRISK_REGISTRY_DIR", makeFolder(root.file("registry"))};
    ScopedEnv configHome{"XDG_CONFIG_HOME", makeFolder(root.file("config"))};
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", makeFolder(root.file("run"))};
    // The library path points at a freshly made empty folder.
    ScopedEnv libraryPath{"FABRISK_LIBRARY_PATH", makeFolder(root.file("no-driver"))};
    ScopedEnv script{"FABRISK_WINTAB_SCRIPT", std::nullopt};
    ScopedEnv platformId{"FABRISK_PLATFORM_ID", std::nullopt};
    ScopedEnv pictures{"FABRISK_CONFIG_PICTURES", std::nullopt};
    vcl::HeadlessBackend* backend = nullptr;
};

} // namespace app_test
