/*
 * Checks three pieces of the framework's settings layer: the registry-backed ini store, the
 * file-backed ini reader and writer, and the integer text conversions behind both. The registry
 * fixture points FABRISK_REGISTRY_DIR and XDG_CONFIG_HOME at a fresh temporary folder, so each
 * test starts with an empty store. The fixture's members are destroyed in reverse order, so both
 * variables are restored before the folder is removed.
 */
#include "platform/vcl/IniFiles.h"
#include "platform/vcl/SysUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

class RegistryStoreTest : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv registry{"FABRISK_REGISTRY_DIR", folder.path()};
    ScopedEnv config{"XDG_CONFIG_HOME", folder.path()};

    // Sets the root key and access and then opens the product key with create set to true, so the
    // first call in a test makes the key. Pass KEY_READ to get a store whose later writes must
    // fail.
    std::unique_ptr<TRegistryIniFile> openStore(REGSAM access = KEY_ALL_ACCESS) {
        auto store =
            std::make_unique<TRegistryIniFile>(u"Software\\Brivonne\\Fabrisk\\4.0", access);
        store->RegIniFile()->SetRootKey(HKEY_LOCAL_MACHINE);
        store->RegIniFile()->SetAccess(access);
        store->RegIniFile()->OpenKey(u"Software\\Brivonne\\Fabrisk\\4.0\\", true);
        return store;
    }
};

TEST_F(RegistryStoreTest, SectionsAreSubkeysAndEntriesStringValues) {
    auto store = openStore();
    EXPECT_EQ(store->ReadString(u"Common", u"Language", u"English"), u"English");
    store->WriteString(u"Common", u"Language", u"Korean");
    store->WriteString(u"Directory", u"Color", u"");
    store->WriteInteger(u"Common", u"MaxNPressure", 512);
    // Destroying the first store before opening a second one shows that the values outlive the
    // object that wrote them.
    store.reset();

    auto again = openStore();
    // Section and entry names are matched without regard to case.
    EXPECT_EQ(again->ReadString(u"common", u"LANGUAGE", u"English"), u"Korean");
    // An empty stored text is a value, not a missing one.
    EXPECT_EQ(again->ReadString(u"Directory", u"Color", u"C:\\Color"), u"");
    EXPECT_EQ(again->ReadString(u"Missing", u"Color", u"fallback"), u"fallback");
    EXPECT_EQ(again->ReadInteger(u"Common", u"MaxNPressure", 0), 512);
    // Text that is not a number falls back to the given default instead of raising.
    EXPECT_EQ(again->ReadInteger(u"Common", u"Language", 7), 7);

    TRegistry raw;
    raw.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(raw.OpenKey(u"\\Software\\Brivonne\\Fabrisk\\4.0\\Common", false));
    // WriteInteger stores the number as string data, so 512 comes back as the text "512".
    EXPECT_EQ(raw.GetDataType(u"MaxNPressure"), rdString);
    EXPECT_EQ(raw.ReadString(u"MaxNPressure"), u"512");
    std::vector<String> sections;
    again->ReadSections(sections);
    // Only Common and Directory were written; reading from the Missing section did not create it.
    EXPECT_EQ(sections.size(), 2u);
}

TEST_F(RegistryStoreTest, FailuresRaiseTheFrameworkMessages) {
    {
        TRegistry raw;
        raw.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(raw.OpenKey(u"Software\\Brivonne\\Fabrisk\\4.0\\Common", true));
        // Stores integer data directly, so reading the same entry as text through the store must
        // fail.
        raw.WriteInteger(u"Language", 3);
    }
    auto store = openStore();
    try {
        store->ReadString(u"Common", u"Language", u"English");
        FAIL() << "a number read as text";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), u"Invalid data type for 'Language'");
    }

    // With KEY_READ the store cannot create the subkey for a new section.
    auto readOnly = openStore(KEY_READ);
    try {
        readOnly->WriteString(u"NewSection", u"Entry", u"x");
        FAIL() << "a section created through a read-only key";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), u"Failed to create key NewSection");
    }
    TRegistry raw;
    raw.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(raw.OpenKeyReadOnly(u"Software\\Brivonne\\Fabrisk\\4.0\\Common"));
    try {
        raw.WriteString(u"Language", u"Thai");
        FAIL() << "a value written through a read-only key";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), u"Failed to set data for 'Language'");
    }
}

TEST(IniFileTest, ReadsWritesAndFallsBackLikeProfileFiles) {
    TempFolder folder;
    const String path = folder.wide("status.ini");
    TIniFile ini(path);
    // ReadInteger returns the default when the file does not exist yet.
    EXPECT_EQ(ini.ReadInteger(u"CanvasInfor", u"DPI", 160), 160); // no file yet
    ini.WriteInteger(u"CanvasInfor", u"DPI", 300);
    ini.WriteString(u"Other", u"Name", u"value");
    EXPECT_EQ(ini.ReadInteger(u"canvasinfor", u"dpi", 160), 300);
    ini.WriteString(u"CanvasInfor", u"DPI", u"abc");
    // A stored value that does not parse as a number yields the default, 160 here.
    EXPECT_EQ(ini.ReadInteger(u"CanvasInfor", u"DPI", 160), 160);
    std::vector<String> sections;
    ini.ReadSections(sections);
    // Sections come back in the order they were first written.
    EXPECT_EQ(sections, (std::vector<String>{u"CanvasInfor", u"Other"}));
    EXPECT_TRUE(ini.ValueExists(u"Other", u"NAME"));
    ini.EraseSection(u"Other");
    EXPECT_FALSE(ini.SectionExists(u"Other"));
    // The parent folders do not exist, so the write raises EIniFileException.
    EXPECT_THROW(TIniFile(folder.wide("missing/dir/x.ini")).WriteString(u"a", u"b", u"c"),
                 EIniFileException);
}

TEST(SysUtilsTest, IntegerTextConversions) {
    struct Case {
        const char16_t* text;
        bool ok;
        int value;
    };
    // Surrounding spaces are accepted, and both $ and 0x mark hex. INT_MAX itself parses, but one
    // more overflows and fails. Empty text, trailing letters and a lone minus sign are all
    // rejected.
    const Case cases[] = {{u"160", true, 160},
                          {u" -42 ", true, -42},
                          {u"$FF", true, 255},
                          {u"0x10", true, 16},
                          {u"2147483647", true, 2147483647},
                          {u"2147483648", false, 0},
                          {u"", false, 0},
                          {u"12a", false, 0},
                          {u"-", false, 0}};
    for (const Case& c : cases) {
        int value = -1;
        // The value is compared only for cases that should succeed; a failed conversion may leave
        // any value in it.
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << platform::text::toUtf8(c.text);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    try {
        StrToInt(u"abc");
        FAIL();
    } catch (const EConvertError& e) {
        // The message wraps the rejected text in doubled single quotes.
        EXPECT_EQ(e.Message(), u"''abc'' is not a valid integer value");
    }
}

} // namespace
