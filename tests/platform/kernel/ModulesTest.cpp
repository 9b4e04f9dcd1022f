/*
 * Checks how the module loader turns Windows library names into shared-object file names, searches
 * a colon-separated library path from the environment, resolves exports by plain and decorated
 * names, and handles missing modules, freed handles and explicit paths. ScopedEnv sets or removes
 * the path variable for the length of each test.
 */
#include "platform/kernel/Modules.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::kernel::libraryFileName;
using testing_support::ScopedEnv;

namespace {

TEST(Modules, WindowsNamesMapToSharedLibraries) {
    EXPECT_EQ(libraryFileName(u"Wintab32.dll"), "libwintab32.so");
    EXPECT_EQ(libraryFileName(u"RSRC32.DLL"), "librsrc32.so");
    // This name doesn't follow the lib-prefix rule: it maps to a specific versioned file.
    EXPECT_EQ(libraryFileName(u"zlib.dll"), "libz.so.1");
    // The folder part of a Windows path is dropped. Only the lower-cased base name decides the
    // file name.
    EXPECT_EQ(libraryFileName(u"C:\\Drivers\\Pad.dll"), "libpad.so");
    // A name that is already a shared-object name passes through unchanged.
    EXPECT_EQ(libraryFileName(u"libm.so.6"), "libm.so.6");
}

TEST(Modules, LibraryPathFindsAModuleAndItsEntryPoints) {
    // The first entry doesn't exist, so the search must move on to the next entry in the list.
    ScopedEnv path("FABRISK_LIBRARY_PATH", std::string("/nonexistent:") + TEST_MODULE_DIR);
    HMODULE module = LoadLibraryW(u"FabTestMod.dll");
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int (*)(int)>(GetProcAddress(module, "fabtest_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(20), 41);
    // A decorated name reaches the plain symbol; a malformed decoration does not.
    EXPECT_EQ(GetProcAddress(module, "_fabtest_answer@4"), reinterpret_cast<FARPROC>(answer));
    EXPECT_EQ(GetProcAddress(module, "_fabtest_answer@"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "fabtest_answer@4"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_MyGetFreeSystemResources32@4"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // A value below 65536 used as the name asks for an ordinal, and this lookup finds none.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(12)), nullptr); // by ordinal
    EXPECT_TRUE(FreeLibrary(module));
    // The handle is released by the first FreeLibrary, so the second call and any later lookup
    // fail.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetProcAddress(module, "fabtest_answer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Modules, MissingModulesFailAndSystemLibrariesLoad) {
    // With the variable removed, the test module can't be found, and neither can the RSRC32
    // mapping.
    ScopedEnv path("FABRISK_LIBRARY_PATH", std::nullopt);
    EXPECT_EQ(LoadLibraryW(u"FabTestMod.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(u"RSRC32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);

    HMODULE zlib = LoadLibraryW(u"zlib.dll");
    ASSERT_NE(zlib, nullptr);
    EXPECT_NE(GetProcAddress(zlib, "compress"), nullptr);
    FreeLibrary(zlib);

    // A path names the folder to load from.
    const String direct = platform::text::fromUtf8(TEST_MODULE_DIR) + u"\\FabTestMod.dll";
    HMODULE module = LoadLibraryW(direct.c_str());
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

} // namespace
