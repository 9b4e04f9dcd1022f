/*
 * Exercises the registry functions, whose hives live as .reg text files (user.reg, machine.reg,
 * machine-overlay.reg) in the folder FABRISK_REGISTRY_DIR names, a fresh temporary folder per
 * test. The tests cover value types and the stored form, the Hive parse and serialize round trip,
 * case-insensitive names, path creation, enumeration order, buffer sizing, deletion, access
 * rights, bad handles and damaged files. The last two tests run code in a child process without
 * rights over the machine hive and check that its writes land in an overlay, which later reads
 * merge with the machine hive.
 */
#include "platform/kernel/Registry.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Hive.h"
#include "platform/kernel/StoreFile.h"
#include "support/TestSupport.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::registry::Hive;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::writeFile;

namespace {

// The Reg functions return LONG while the error constants are DWORD; converting keeps EXPECT_EQ
// comparing like with like.
constexpr LONG code(DWORD error) {
    return static_cast<LONG>(error);
}

// UTF-16 little-endian plus a two-byte zero terminator, as REG_SZ data is stored: u"ab" gives 61
// 00 62 00 00 00.
std::vector<BYTE> textBytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

LONG setValue(HKEY key, LPCWSTR name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

LONG setText(HKEY key, LPCWSTR name, std::u16string_view text) {
    return setValue(key, name, REG_SZ, textBytes(text));
}

// The value's text without its terminating zero; empty when the value cannot be read.
String queryText(HKEY key, LPCWSTR name) {
    char16_t buffer[256] = {};
    DWORD size = sizeof buffer;
    // Any nonzero status returns the marker text "<unreadable>".
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size)) {
        return u"<unreadable>";
    }
    // size comes back in bytes with the terminator: "four" gives 10, so 5 units and 4 characters
    // kept; a size of 0 keeps nothing instead of going below zero.
    return String(buffer, size / 2 > 0 ? size / 2 - 1 : 0);
}

// Every name RegEnumKeyExW or RegEnumValueW lists, in their order.
template <typename Enumerate> std::vector<String> enumerate(HKEY key, Enumerate next) {
    std::vector<String> names;
    char16_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset each round because the call overwrites length with the name's length; any nonzero
        // status, the end of the list included, stops the loop.
        DWORD length = 256;
        if (next(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)) {
            return names;
        }
        names.emplace_back(name, length);
    }
}

std::vector<String> subkeyNames(HKEY key) {
    return enumerate(key, RegEnumKeyExW);
}

std::vector<String> valueNames(HKEY key) {
    return enumerate(key, RegEnumValueW);
}

// Each test has its own hives.
class RegistryKeys : public testing::Test {
protected:
    // Closes every handle the helpers recorded, so none outlive the test's hive folder.
    void TearDown() override {
        for (HKEY key : opened) {
            RegCloseKey(key);
        }
    }

    // EXPECT rather than ASSERT lets a failed create report and go on; the handle is recorded for
    // TearDown either way.
    HKEY create(HKEY root, LPCWSTR path, REGSAM access = KEY_ALL_ACCESS,
                DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        opened.push_back(key);
        return key;
    }

    HKEY open(HKEY root, LPCWSTR path, REGSAM access = KEY_READ) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(root, path, 0, access, &key), ERROR_SUCCESS);
        opened.push_back(key);
        return key;
    }

    TempFolder folder;
    // Declared after folder so folder.path() already exists; each test thus starts from an empty
    // registry folder.
    ScopedEnv registryDir{"FABRISK_REGISTRY_DIR", folder.path()};
    std::vector<HKEY> opened;
};

TEST_F(RegistryKeys, EveryValueTypeComesBackFromTheFileAsStored) {
    // Bytes 0, 37, 74 and on, taken modulo 256, which the file shows as hex:00,25,4a and on.
    std::vector<BYTE> binary(200);
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<BYTE>(i * 37);
    }
    // Data is kept as given: neither this missing terminator nor the two-byte DWORD below is
    // padded on the way back.
    const std::vector<BYTE> noTerminator = {'a', 0, 'b', 0};
    const struct {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {nullptr, REG_SZ, textBytes(u"default")},
        {u"Path", REG_SZ, textBytes(u"C:\\Brivonne \"quoted\" \u00fc\u4e2d")},
        {u"Empty", REG_SZ, textBytes(u"")},
        {u"Unterminated", REG_SZ, noTerminator},
        {u"Lines", REG_SZ, textBytes(u"one\r\ntwo")},
        {u"Expand", REG_EXPAND_SZ, textBytes(u"%TEMP%\\x")},
        {u"Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {u"Count", REG_DWORD, {10, 0, 0, 0}},
        {u"ShortDword", REG_DWORD, {1, 2}},
        {u"Blob", REG_BINARY, binary},
        {u"Nothing", REG_NONE, {}},
        {u"Quad", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Brivonne\\Types");
    for (const auto& c : cases) {
        ASSERT_EQ(setValue(key, c.name, c.type, c.data), ERROR_SUCCESS);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::text::toUtf8(platform::text::view(c.name)));
        // Preset to values no case uses, so a query that wrote nothing would show.
        DWORD type = 0xFFFF;
        std::vector<BYTE> data(512, 0xEE);
        DWORD size = static_cast<DWORD>(data.size());
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        data.resize(size);
        EXPECT_EQ(data, c.data);
    }
    // The stored form is the familiar one, and reads back to the same hive.
    const std::string text = readFile(folder.file("user.reg"));
    EXPECT_NE(text.find("[Software\\Brivonne\\Types]\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);
    // Backslashes and quotes are escaped and non-ASCII text is written as UTF-8.
    EXPECT_NE(text.find("\"Path\"=\"C:\\\\Brivonne \\\"quoted\\\" \xC3\xBC\xE4\xB8\xAD\"\n"),
              std::string::npos);
    // 10 is written as eight hex digits.
    EXPECT_NE(text.find("\"Count\"=dword:0000000a\n"), std::string::npos);
    // '%' and 'T' as UTF-16 little-endian bytes, 25,00,54,00.
    EXPECT_NE(text.find("\"Expand\"=hex(2):25,00,54,00"), std::string::npos);
    EXPECT_NE(text.find("\"Blob\"=hex:00,25,4a,"), std::string::npos);
    // Parsing the file and serializing it again yields the same text.
    EXPECT_EQ(Hive::parse(text).serialize(), text);
}

TEST_F(RegistryKeys, HiveRoundTripKeepsEmptyKeysAndAwkwardNames) {
    Hive hive;
    bool created = false;
    // Hive::create takes the path as a list of names and reports through created whether anything
    // was made; the returned key takes values directly.
    hive.create({u"Empty"}, created);
    hive.create({u"Deep", u"Er", u"Est"}, created);
    hive.create({u"Br[ack]ets \"and\" quotes"}, created)
        ->setValue(u"a\\b\"c", REG_SZ, textBytes(u"\\\""));
    // The empty name is the default value, written as @, so a value actually named "@" must stay
    // apart from it in the file.
    hive.root().setValue(u"", REG_DWORD, {1, 0, 0, 0});
    hive.root().setValue(u"@", REG_BINARY, {});
    const Hive copy = Hive::parse(hive.serialize());
    // Equality includes keys without values, such as Empty and the intermediate Deep\Er.
    EXPECT_TRUE(copy == hive) << hive.serialize();
    ASSERT_NE(copy.find({u"Deep", u"Er"}), nullptr);
    EXPECT_TRUE(copy.find({u"Deep", u"Er"})->values().empty());
}

TEST_F(RegistryKeys, NamesIgnoreCaseButKeepTheSpellingTheyWereCreatedWith) {
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\MixedCase");
    ASSERT_EQ(setText(key, u"ValueName", u"first"), ERROR_SUCCESS);
    // The same name in other case overwrites the first value instead of adding one.
    ASSERT_EQ(setText(key, u"VALUENAME", u"second"), ERROR_SUCCESS);

    DWORD disposition = 0;
    // Creating with other case finds the existing key.
    create(HKEY_CURRENT_USER, u"SOFTWARE\\mixedcase", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Callers pass paths with a leading backslash, or a trailing one.
    HKEY again = open(HKEY_CURRENT_USER, u"\\software\\MIXEDCASE\\");
    EXPECT_EQ(queryText(again, u"valuename"), u"second");
    // Listings keep the first spelling, ValueName and MixedCase, though later calls used other
    // case.
    EXPECT_EQ(valueNames(again), std::vector<String>{u"ValueName"});
    EXPECT_EQ(subkeyNames(open(HKEY_CURRENT_USER, u"Software")), std::vector<String>{u"MixedCase"});
}

TEST_F(RegistryKeys, CreateMakesTheWholePathAndReportsWhatItDid) {
    DWORD disposition = 0;
    // Software, A, B and C are all made by this one call.
    HKEY deep = create(HKEY_CURRENT_USER, u"Software\\A\\B\\C", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // An empty subkey path opens the key itself.
    create(deep, u"", KEY_READ, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    open(HKEY_CURRENT_USER, u"Software\\A\\B");
    // Preset to non-null to show that a failed open sets the result to null.
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A\\X", 0, KEY_READ, &missing),
              code(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(missing, nullptr);
    // The machine hive is separate from the user's.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\A", 0, KEY_READ, &missing),
              code(ERROR_FILE_NOT_FOUND));
    HKEY key = nullptr;
    // A name containing a line break is refused.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Bad\nName", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              code(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryKeys, EnumerationListsSubkeysByNameAndValuesInOrder) {
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Enum");
    for (const char16_t* name : {u"b", u"A", u"c"}) {
        create(key, name);
    }
    ASSERT_EQ(setText(key, u"Zed", u"1"), ERROR_SUCCESS);
    ASSERT_EQ(setText(key, u"Alpha", u"12345"), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key, u"Mid", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);

    // Subkeys come back sorted without regard to case; values come back in the order they were
    // first set.
    EXPECT_EQ(subkeyNames(key), (std::vector<String>{u"A", u"b", u"c"}));
    EXPECT_EQ(valueNames(key), (std::vector<String>{u"Zed", u"Alpha", u"Mid"}));

    char16_t name[8];
    DWORD length = 3; // "Alpha" needs 6 with its terminator
    DWORD type = 0;
    BYTE data[16];
    DWORD size = sizeof data;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, &type, data, &size),
              code(ERROR_MORE_DATA));
    length = 8;
    // The name fits now but the data does not: "12345" plus terminator is 6 units, 12 bytes, which
    // the call reports in size.
    size = 4;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, &type, data, &size),
              code(ERROR_MORE_DATA));
    EXPECT_EQ(size, 12u);
    length = 8;
    size = sizeof data;
    ASSERT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(String(name, length), u"Alpha");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);
    length = 8;
    // Index 3 is one past the last of three values.
    EXPECT_EQ(RegEnumValueW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              code(ERROR_NO_MORE_ITEMS));
    // "A" needs 2 units with its terminator.
    length = 1;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              code(ERROR_MORE_DATA));

    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    // Name lengths are in characters without terminator (subkey "A" is 1, value name "Alpha" is 5)
    // while longestData is in bytes (12 for "12345").
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                               &values, &longestName, &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 3u);
    EXPECT_EQ(longestSubkey, 1u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longestName, 5u);
    EXPECT_EQ(longestData, 12u);
}

TEST_F(RegistryKeys, QueryReportsSizesAndShortBuffers) {
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Query");
    ASSERT_EQ(setText(key, u"Name", u"four"), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    // A null data pointer asks for the size only.
    ASSERT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 10u); // the terminating zero counts, as on Windows

    char16_t buffer[5] = {u'x', u'x', u'x', u'x', u'x'};
    // 8 bytes fall short of 10; the call fails and sets size to what is needed, which the next
    // call then uses.
    size = 8;
    EXPECT_EQ(
        RegQueryValueExW(key, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        code(ERROR_MORE_DATA));
    EXPECT_EQ(size, 10u);
    ASSERT_EQ(
        RegQueryValueExW(key, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(String(buffer), u"four");

    EXPECT_EQ(RegQueryValueExW(key, u"Other", nullptr, &type, nullptr, &size),
              code(ERROR_FILE_NOT_FOUND));
    // A buffer without a size pointer is refused.
    EXPECT_EQ(
        RegQueryValueExW(key, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
        code(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryKeys, DeleteRefusesKeysWithSubkeysAndMissingItems) {
    HKEY parent = create(HKEY_CURRENT_USER, u"Software\\Del");
    HKEY child = create(parent, u"Child");
    ASSERT_EQ(setText(child, u"v", u"1"), ERROR_SUCCESS);

    // A key that still has subkeys cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del"), code(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteValueW(child, u"missing"), code(ERROR_FILE_NOT_FOUND));
    // Value names match case-insensitively on deletion too.
    EXPECT_EQ(RegDeleteValueW(child, u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(child, u"v"), code(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteKeyW(parent, u"CHILD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(parent, u"Child"), code(ERROR_FILE_NOT_FOUND));
    // A handle to a deleted key fails rather than bringing it back.
    EXPECT_EQ(setText(child, u"v", u"2"), code(ERROR_KEY_DELETED));
    // With Child gone the empty key can be deleted, through a path with surrounding backslashes.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"\\Software\\Del\\"), ERROR_SUCCESS);
    EXPECT_EQ(subkeyNames(open(HKEY_CURRENT_USER, u"Software")), std::vector<String>{});
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), code(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryKeys, RightsRequestedAtOpenAreEnforced) {
    HKEY writable = create(HKEY_CURRENT_USER, u"Software\\Rights");
    create(writable, u"Existing");
    ASSERT_EQ(setText(writable, u"v", u"1"), ERROR_SUCCESS);

    HKEY readOnly = open(HKEY_CURRENT_USER, u"Software\\Rights", KEY_READ);
    EXPECT_EQ(queryText(readOnly, u"v"), u"1");
    // A KEY_READ handle reads values but cannot set or delete them, nor create a new subkey.
    EXPECT_EQ(setText(readOnly, u"v", u"2"), code(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteValueW(readOnly, u"v"), code(ERROR_ACCESS_DENIED));
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(readOnly, u"New", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &sub, nullptr),
              code(ERROR_ACCESS_DENIED));
    // Opening an existing subkey through RegCreateKeyExW with read access is still allowed.
    ASSERT_EQ(RegCreateKeyExW(readOnly, u"Existing", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                              nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);

    HKEY setOnly = open(HKEY_CURRENT_USER, u"Software\\Rights", KEY_SET_VALUE);
    // KEY_SET_VALUE allows writing a value but not reading it back.
    EXPECT_EQ(setText(setOnly, u"v", u"3"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(setOnly, u"v", nullptr, nullptr, nullptr, &size),
              code(ERROR_ACCESS_DENIED));
    HKEY writeOnly = open(HKEY_CURRENT_USER, u"Software\\Rights", KEY_WRITE);
    char16_t name[16];
    DWORD length = 16;
    // KEY_WRITE does not allow listing subkeys.
    EXPECT_EQ(RegEnumKeyExW(writeOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              code(ERROR_ACCESS_DENIED));
    // Only the KEY_SET_VALUE write went through.
    EXPECT_EQ(queryText(writable, u"v"), u"3");
}

// A handle-table object of another kind, which the key functions must refuse.
class NotAKey : public platform::kernel::Object {};

TEST_F(RegistryKeys, BadHandlesFailWithoutHarm) {
    HKEY closed = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Closed", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &closed, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    platform::kernel::Object* other = platform::kernel::addHandle(std::make_shared<NotAKey>());
    // Null, a closed key, a handle of another kind, and two predefined roots these functions
    // refuse all count as invalid.
    const HKEY bad[] = {nullptr, closed, reinterpret_cast<HKEY>(other), HKEY_CLASSES_ROOT,
                        HKEY_USERS};
    for (HKEY key : bad) {
        HKEY result = nullptr;
        DWORD size = 0;
        char16_t name[8];
        DWORD length = 8;
        EXPECT_EQ(RegOpenKeyExW(key, u"Software", 0, KEY_READ, &result),
                  code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(
            RegCreateKeyExW(key, u"X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &result, nullptr),
            code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size),
                  code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(setText(key, u"v", u"x"), code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegDeleteValueW(key, u"v"), code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegDeleteKeyW(key, u"X"), code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  code(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  code(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(RegCloseKey(closed), code(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(other)), code(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(platform::kernel::removeHandle(other)); // still there: not ours to close
    // Closing a predefined root reports success.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// Readable entries of a damaged hive, and what a later write must keep.
struct DamagedHive {
    const char* name;
    std::string text;
    std::vector<String> values; // in Software\T, besides A and B
};

// Names the fixture in test listings instead of dumping its bytes.
void PrintTo(const DamagedHive& fixture, std::ostream* out) {
    *out << fixture.name;
}

class DamagedHives : public RegistryKeys, public testing::WithParamInterface<DamagedHive> {};

TEST_P(DamagedHives, LoadWhatIsReadableAndKeepItOnTheNextWrite) {
    // Written before the first key call, so the hive is loaded from the damaged text.
    writeFile(folder.file("user.reg"), GetParam().text);
    auto check = [&](HKEY key) {
        EXPECT_EQ(queryText(key, u"A"), u"1");
        DWORD b = 0;
        DWORD size = sizeof b;
        EXPECT_EQ(RegQueryValueExW(key, u"B", nullptr, nullptr, reinterpret_cast<BYTE*>(&b), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(b, 2u);
        for (const auto& name : GetParam().values) {
            EXPECT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &size),
                      ERROR_SUCCESS);
        }
    };
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\T");
    // Checked before and after a write, so saving the hive must keep every entry that was
    // readable.
    check(key);
    ASSERT_EQ(setText(key, u"New", u"n"), ERROR_SUCCESS);
    check(key);
    EXPECT_EQ(queryText(key, u"New"), u"n");
    HKEY sub = nullptr;
    // Software\T\Sub must exist exactly when the fixture names it, as CutContinuation does after a
    // cut-off continuation line.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\T\\Sub", 0, KEY_READ, &sub),
              GetParam().text.find("[Software\\T\\Sub]") != std::string::npos
                  ? code(ERROR_SUCCESS)
                  : code(ERROR_FILE_NOT_FOUND));
    RegCloseKey(sub);
}

// A as text and B as a DWORD, shared by several fixtures.
const std::string entries = "\"A\"=\"1\"\n\"B\"=dword:00000002\n";

// Lines outside any key, unparsable entries such as "Half" and "Bad", and junk bytes are skipped;
// "[Software\T" without its bracket still opens the key; a 3 MiB value is kept; a hex value cut
// off by a header is still kept.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedHives,
    testing::Values(
        DamagedHive{"GarbageLines",
                    "junk before any key\n\"Lost\"=\"no key\"\n[Software\\T]\n\"A\"=\"1\"\n"
                    "this is not an entry\n\"Half\"=\n\"Bad\"=dword:xyz\n\"B\"=dword:00000002\n",
                    {}},
        DamagedHive{"BinaryJunk",
                    "[Software\\T]\n" + entries + std::string("\0\x01\xff\xfe\x80\x81\n", 7) +
                        "\"Blob\"=hex:de,ad\n",
                    {u"Blob"}},
        DamagedHive{"MissingBracket", "[Software\\T\n" + entries, {}},
        DamagedHive{"HugeLine",
                    "[Software\\T]\n\"Huge\"=\"" + std::string(3 << 20, 'x') + "\"\n" + entries +
                        std::string(1 << 20, '"') + "\n",
                    {u"Huge"}},
        DamagedHive{"TruncatedEnd", "[Software\\T]\n" + entries + "\"C\"=\"unfinis", {}},
        DamagedHive{"CutContinuation",
                    "[Software\\T]\n" + entries + "\"C\"=hex:01,02,\\\n[Software\\T\\Sub]\n",
                    {u"C"}},
        DamagedHive{"Utf16WithMark",
                    [] {
                        std::string utf16 = "\xff\xfe";
                        // Widens each byte of the ASCII text to a UTF-16 little-endian unit by
                        // appending a zero byte.
                        for (char c : "[Software\\T]\r\n" + entries) {
                            utf16 += c;
                            utf16 += '\0';
                        }
                        return utf16;
                    }(),
                    {}}),
    [](const testing::TestParamInfo<DamagedHive>& info) { return info.param.name; });

// Runs `body` in a child process that may write the registry folder but not the files listed:
// as root the child becomes nobody and the folder is handed to it; otherwise the files are made
// read-only.
int runUnprivileged(const std::string& folder, const std::vector<std::string>& readOnly,
                    const std::function<int()>& body) {
    // As root, mode bits would not stop the process, so the files stay root-owned and the child
    // drops to user and group 65534; otherwise chmod makes them read-only.
    const bool root = geteuid() == 0;
    for (const auto& file : readOnly) {
        if (!root) {
            chmod(file.c_str(), 0444);
        }
    }
    // The folder goes to the child's user so it can still create the overlay file there; 200 and
    // 201 stay apart from the step numbers body returns.
    if (root && chown(folder.c_str(), 65534, 65534) != 0) {
        return 200;
    }
    return runInChild([&] {
        // Supplementary groups and the group ID are dropped first, because once the user ID is
        // dropped the process can no longer change them.
        if (root && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                     setresuid(65534, 65534, 65534) != 0)) {
            return 201;
        }
        return body();
    });
}

// What a program without rights over the machine hive does with it, step by step; returns the
// number of the first step that went wrong, 0 when all went as on Windows.
int writeMachineSettingsWithoutRights() {
    HKEY common = nullptr;
    DWORD disposition = 0;
    // The key exists from prepareMachineHive, so opening it for all access must succeed and report
    // an existing key though machine.reg cannot be written.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"\\Software\\Suite\\Common\\", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &common,
                        &disposition) != ERROR_SUCCESS ||
        disposition != REG_OPENED_EXISTING_KEY) {
        return 1;
    }
    if (setText(common, u"Language", u"Korean") != ERROR_SUCCESS) {
        return 2;
    }
    HKEY directory = nullptr;
    // A key absent from the machine hive; creating it must report a new key, made in the overlay.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Suite\\Directory", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &directory,
                        &disposition) != ERROR_SUCCESS ||
        disposition != REG_CREATED_NEW_KEY || setText(directory, u"Color", u"C:\\Color")) {
        return 3;
    }
    // The overlay cannot hide what the machine hive holds.
    if (RegDeleteValueW(common, u"Keep") != code(ERROR_ACCESS_DENIED)) {
        return 4;
    }
    // The overlay's Language hides the machine value while Keep still comes from the machine hive.
    if (queryText(common, u"Language") != u"Korean" || queryText(common, u"Keep") != u"machine") {
        return 5;
    }
    RegCloseKey(common);
    RegCloseKey(directory);
    return 0;
}

// Runs in the parent with full rights, so machine.reg holds Language and Keep before the child
// starts; ASSERT works here because the function returns void.
void prepareMachineHive() {
    HKEY common = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Suite\\Common", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &common, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setText(common, u"Language", u"English"), ERROR_SUCCESS);
    ASSERT_EQ(setText(common, u"Keep", u"machine"), ERROR_SUCCESS);
    RegCloseKey(common);
}

TEST_F(RegistryKeys, MachineWritesWithoutRightsGoToTheUsersOverlay) {
    prepareMachineHive();
    const std::string machine = folder.file("machine.reg");
    // Snapshot to show the child left machine.reg untouched.
    const std::string before = readFile(machine);
    ASSERT_EQ(runUnprivileged(folder.path(), {machine}, writeMachineSettingsWithoutRights), 0);

    EXPECT_EQ(readFile(machine), before);
    EXPECT_NE(readFile(folder.file("machine-overlay.reg")).find("Korean"), std::string::npos);
    // Reads of the machine hive see the overlay first and both hives' keys and values.
    HKEY suite = open(HKEY_LOCAL_MACHINE, u"Software\\Suite");
    // Common comes from both hives and Directory only from the overlay; each is listed once.
    EXPECT_EQ(subkeyNames(suite), (std::vector<String>{u"Common", u"Directory"}));
    HKEY common = open(suite, u"Common");
    EXPECT_EQ(valueNames(common), (std::vector<String>{u"Language", u"Keep"}));
    EXPECT_EQ(queryText(common, u"Language"), u"Korean");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(common, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Language is in both hives but counts once.
    EXPECT_EQ(values, 2u);
    // A value only in the overlay can be deleted.
    HKEY directory = open(suite, u"Directory", KEY_ALL_ACCESS);
    EXPECT_EQ(RegDeleteValueW(directory, u"Color"), ERROR_SUCCESS);
    // With its only value gone, Directory can be removed, since it exists only in the overlay.
    EXPECT_EQ(RegDeleteKeyW(suite, u"Directory"), ERROR_SUCCESS);
    EXPECT_EQ(subkeyNames(suite), std::vector<String>{u"Common"});
}

TEST(RegistryFolders, WithoutRightsOnTheSystemFolderTheOverlayLivesInTheUsersConfig) {
    // The test relies on the default system folder being absent; an installed one is left alone.
    if (access("/etc/brivonne", F_OK) == 0) {
        GTEST_SKIP() << "a machine hive is installed here; not touching it";
    }
    TempFolder home;
    // Without FABRISK_REGISTRY_DIR the registry uses its default folders, and XDG_CONFIG_HOME
    // points the user's config into the temporary folder.
    ScopedEnv noRegistryDir("FABRISK_REGISTRY_DIR", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", home.file("config"));
    // home is handed to the child so it can create the config folders there.
    const int result = runUnprivileged(home.path(), {}, [] {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Suite", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS ||
            setText(key, u"v", u"1") != ERROR_SUCCESS) {
            return 1;
        }
        RegCloseKey(key);
        key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Suite", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return 2;
        }
        RegCloseKey(key);
        return 0;
    });
    ASSERT_EQ(result, 0);
    // Both the machine overlay and the user hive end up under $XDG_CONFIG_HOME/brivonne/registry.
    const std::string registry = home.file("config") + "/brivonne/registry/";
    EXPECT_NE(readFile(registry + "machine-overlay.reg").find("\"v\"=\"1\""), std::string::npos);
    EXPECT_NE(readFile(registry + "user.reg").find("[Software\\Suite]"), std::string::npos);
    // The system folder was not created along the way.
    EXPECT_NE(access("/etc/brivonne", F_OK), 0);
}

} // namespace
