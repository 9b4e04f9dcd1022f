/*
 * Exercises the INI-file functions against real files in a temporary folder: truncation, trimming,
 * quoting and listing rules on reads, number parsing, in-place writes that keep comments and
 * layout, creation of new files, keeping each file's text encoding, and recovery from damaged
 * files. The Profiles fixture writes the file through its narrow path and hands the same file's
 * wide name to the API, with get and put wrapping the read and write calls. Each test writes its
 * file first, so reads see exactly that text.
 */
#include "platform/kernel/Profile.h"
#include "platform/kernel/LastError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::writeFile;

namespace {

class Profiles : public testing::Test {
protected:
    // Keeps exactly the returned count of units, so listings (null section or key) come back with
    // their embedded zero separators but without the final terminator.
    String get(LPCWSTR section, LPCWSTR key, LPCWSTR fallback = u"") {
        char16_t buffer[256];
        const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, 256, name.c_str());
        return String(buffer, n);
    }
    BOOL put(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
        return WritePrivateProfileStringW(section, key, value, name.c_str());
    }

    TempFolder folder;
    // path and name point at the same status.ini, the first for the test's own file access and the
    // second for the profile calls; both need folder declared above them.
    std::string path = folder.file("status.ini");
    String name = folder.wide("status.ini");
};

// Names match case-insensitively, surrounding spaces are trimmed and one pair of matching outer
// quotes is removed, and the later [paths] section adds Extra but its Color does not override the
// first one found.
const std::string readFixture = "; settings\n"
                                "[Paths]\n"
                                "Color = C:\\Color  \n"
                                "Quoted = \"  spaced  \"\n"
                                "Single='x'\n"
                                "Mismatched=\"x'\n"
                                "Empty=\n"
                                "Number= 42abc\n"
                                "Negative=-7\n"
                                "Big=99999999999\n"
                                "NotANumber=abc\n"
                                "[Other]\n"
                                "Key=v\n"
                                "[paths]\n"
                                "Extra=1\n"
                                "Color=hidden by the first\n";

TEST_F(Profiles, ReadsFollowTheWindowsRules) {
    writeFile(path, readFixture);
    // Listing the keys of "paths" merges both sections of that name in file order and names Color
    // once; the s suffix keeps the embedded zeros in the string.
    const String pathsKeys = u"Color\0Quoted\0Single\0Mismatched\0Empty\0Number\0Negative\0Big\0"
                             u"NotANumber\0Extra\0"s;
    // A fallback is used only for a missing key, with trailing spaces dropped ("def  " gives
    // "def", 3); a null fallback reads as empty.
    const struct {
        LPCWSTR section;
        LPCWSTR key;
        LPCWSTR fallback;
        DWORD size;
        String expected; // the buffer up to the result, without the last terminator
        DWORD result;
    } cases[] = {
        {u"Paths", u"Color", u"d", 64, u"C:\\Color", 8},
        {u"PATHS", u"color", u"d", 64, u"C:\\Color", 8},
        {u"Paths", u"Quoted", u"", 64, u"  spaced  ", 10},
        {u"Paths", u"Single", u"", 64, u"x", 1},
        {u"Paths", u"Mismatched", u"", 64, u"\"x'", 3},
        {u"Paths", u"Empty", u"d", 64, u"", 0},
        {u"Paths", u"Missing", u"def  ", 64, u"def", 3},
        {u"Nowhere", u"Color", nullptr, 64, u"", 0},
        {u"Paths", u"Extra", u"", 64, u"1", 1},
        {u"Paths", u"Color", u"", 4, u"C:\\", 3},
        {u"Paths", u"Missing", u"default", 4, u"def", 3},
        {nullptr, nullptr, u"", 64, u"Paths\0Other\0"s, 12},
        {nullptr, u"ignored", u"", 8, u"Paths\0"s, 6},
        {u"paths", nullptr, u"", 256, pathsKeys, static_cast<DWORD>(pathsKeys.size())},
        {u"Other", nullptr, u"", 5, u"Key\0"s, 4},
        {u"Other", nullptr, u"", 4, u"Ke"s, 2},
        {u"Nowhere", nullptr, u"d", 64, u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // One unit more than the call may use, all '#', so any write past the allowed size shows
        // at buffer[c.size].
        std::vector<char16_t> buffer(c.size + 1, u'#');
        const DWORD result = GetPrivateProfileStringW(c.section, c.key, c.fallback, buffer.data(),
                                                      c.size, name.c_str());
        EXPECT_EQ(result, c.result);
        // Comparing result + 1 units also checks the terminator after the text. Color with size 4
        // gives "C:\" and a zero, result 3; a truncated list ends in two zeros, so section names
        // with size 8 give "Paths\0" (6) and Other's keys with size 4 give "Ke" (2).
        EXPECT_EQ(String(buffer.data(), result + 1), c.expected + u'\0');
        EXPECT_EQ(buffer[c.size], u'#'); // nothing past the buffer
    }
    EXPECT_EQ(GetPrivateProfileSectionNamesW(nullptr, 0, name.c_str()), 0u);

    // Leading digits count ("42abc" gives 42), -7 wraps as unsigned, 99999999999 clamps to
    // 2147483647, non-numeric text gives 0, and an empty or missing value gives the default 5.
    const struct {
        LPCWSTR key;
        UINT expected;
    } numbers[] = {
        {u"Number", 42},    {u"Negative", static_cast<UINT>(-7)},
        {u"Empty", 5},      {u"Missing", 5},
        {u"NotANumber", 0}, {u"Big", 2147483647},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(GetPrivateProfileIntW(u"Paths", n.key, 5, name.c_str()), n.expected)
            << platform::text::toUtf8(n.key);
    }
    EXPECT_EQ(GetPrivateProfileIntW(u"Paths", u"Number", 5, u"/no/such/file.ini"), 5u);
    EXPECT_EQ(get(u"Paths", u"Color", u"d"), u"C:\\Color");
}

TEST_F(Profiles, WritesChangeOnlyTheirEntryAndKeepEverythingElse) {
    writeFile(path, "; top comment\n"
                    "[Paths]\n"
                    "Color=C:\\Color\n"
                    "; about b\n"
                    "b=2\n"
                    "\n"
                    "[Other]\n"
                    "Key=v\n"
                    "\n"
                    "[paths]\n"
                    "Extra=1\n");
    EXPECT_TRUE(put(u"PATHS", u"COLOR", u"D:\\X"));
    EXPECT_TRUE(put(u"Paths", u"New", u"n"));
    EXPECT_TRUE(put(u"Fresh", u"k", u"v"));
    EXPECT_TRUE(put(u"Other", u"KEY", nullptr));
    EXPECT_TRUE(put(u"other", nullptr, u"anything"));
    // Extra lives in the second, lower-case section; removing it leaves that section's header in
    // place.
    EXPECT_TRUE(put(u"PATHS", u"extra", nullptr));
    EXPECT_TRUE(put(u"Nowhere", u"k", nullptr));
    EXPECT_TRUE(put(u"Nowhere", nullptr, nullptr));
    // The key keeps its stored spelling, a new key follows the section's last entry before its
    // blank line, a new section is appended after a blank line, and the null-key write drops
    // [Other] with its entries and one blank line.
    EXPECT_EQ(readFile(path), "; top comment\n"
                              "[Paths]\n"
                              "Color=D:\\X\n"
                              "; about b\n"
                              "b=2\n"
                              "New=n\n"
                              "\n"
                              "[paths]\n"
                              "\n"
                              "[Fresh]\n"
                              "k=v\n");
    EXPECT_EQ(get(u"paths", u"new"), u"n");
    EXPECT_EQ(get(u"Other", u"Key", u"gone"), u"gone");
}

// Q: maps to the temporary folder; a file made from scratch gets CRLF line ends and ü as UTF-8.
TEST_F(Profiles, FilesAreCreatedOnFirstWriteInAnExistingFolder) {
    ScopedEnv drive("FABRISK_DRIVE_Q", folder.path());
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u00fc", u"Q:\\new.ini"));
    EXPECT_EQ(readFile(folder.file("new.ini")), "[S]\r\nk=\xC3\xBC\r\n");

    // Removing from a missing file creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", nullptr, u"Q:\\none.ini"));
    EXPECT_NE(access(folder.file("none.ini").c_str(), F_OK), 0);

    // Files are created only in folders that exist.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"Q:\\missing\\status.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", u"Q:\\new.ini"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

std::string utf16(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The mark and line ends already in a file are kept, a missing final line end is added before the
// new entry, and unmarked non-UTF-8 bytes are read and written one byte per character (0xFC is ü,
// é goes out as 0xE9).
TEST_F(Profiles, FilesAreWrittenBackInTheEncodingTheyHave) {
    const struct {
        const char* encoding;
        std::string before;
        std::string after;
    } cases[] = {
        {"utf-16", utf16(u"[S]\r\na=\u00fc\r\n"), utf16(u"[S]\r\na=\u00fc\r\nb=\u00e9\r\n")},
        {"utf-8 with mark", "\xEF\xBB\xBF[S]\na=\xC3\xBC\n",
         "\xEF\xBB\xBF[S]\na=\xC3\xBC\nb=\xC3\xA9\n"},
        {"utf-8", "[S]\na=\xC3\xBC", "[S]\na=\xC3\xBC\nb=\xC3\xA9\n"},
        {"ansi", "[S]\r\na=\xFC\r\n", "[S]\r\na=\xFC\r\nb=\xE9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        writeFile(path, c.before);
        EXPECT_EQ(get(u"S", u"a"), u"\u00fc");
        EXPECT_TRUE(put(u"S", u"b", u"\u00e9"));
        EXPECT_EQ(readFile(path), c.after);
    }
}

struct DamagedProfile {
    const char* name;
    std::string text;
};

// Names the fixture in test listings instead of dumping its bytes.
void PrintTo(const DamagedProfile& fixture, std::ostream* out) {
    *out << fixture.name;
}

class DamagedProfiles : public Profiles, public testing::WithParamInterface<DamagedProfile> {};

// Only a and b count as entries of S; a write must add to them without losing T or rewriting the
// damaged lines.
TEST_P(DamagedProfiles, LoadWhatIsReadableAndKeepItOnTheNextWrite) {
    writeFile(path, GetParam().text);
    const String readable = u"a\0b\0"s;
    EXPECT_EQ(get(u"S", nullptr), readable);
    EXPECT_EQ(get(u"T", u"c"), u"3");
    EXPECT_TRUE(put(u"S", u"new", u"n"));
    EXPECT_EQ(get(u"S", nullptr), readable + u"new\0"s);
    EXPECT_EQ(get(u"S", u"b"), u"2");
    EXPECT_EQ(get(u"T", u"c"), u"3");
    // The lines that meant nothing are still there, byte for byte.
    const std::string after = readFile(path);
    const std::string& before = GetParam().text;
    // Everything before the first "b=2" covers each damaged part except the truncated end.
    EXPECT_EQ(after.substr(0, before.find("b=2")), before.substr(0, before.find("b=2")));
}

const std::string tail = "b=2\n[T]\nc=3\n";

// BinaryJunk passes its length, 11, so the zero byte stays in the text; HugeLine holds a 3 MiB (3
// << 20) line; MissingBracket expects "[S" still to open section S.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedProfiles,
    testing::Values(
        DamagedProfile{"GarbageLines", "a=1 before any section\n[S]\n=no key\njunk\na=1\n" + tail},
        DamagedProfile{"BinaryJunk",
                       "[S]\na=1\n" + std::string("\0\x01\x80\xff\xfe junk\n", 11) + tail},
        DamagedProfile{"MissingBracket", "[S\na=1\n" + tail},
        DamagedProfile{"HugeLine", "[S]\na=1\nhuge" + std::string(3 << 20, 'x') + "\n" + tail},
        DamagedProfile{"TruncatedEnd", "[S]\na=1\n" + tail + "[U]\nd=unfini"}),
    [](const testing::TestParamInfo<DamagedProfile>& info) { return info.param.name; });

} // namespace
