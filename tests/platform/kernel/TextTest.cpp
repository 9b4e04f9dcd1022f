/*
 * Checks the text conversions: UTF-8 and code page 949 round trips, the ANSI code page chosen by
 * FABRISK_ACP, replacement of anything that cannot be converted, and case-insensitive name
 * comparison.
 */
#include "platform/kernel/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform::text;
using testing_support::ScopedEnv;

namespace {

const String korean = u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8"; // "한국어 텍스트"

TEST(Text, KoreanRoundTripsThroughUtf8AndCodePage949) {
    EXPECT_EQ(fromUtf8(toUtf8(korean)), korean);
    EXPECT_EQ(toUtf8(korean),
              "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8");

    const std::string cp949 = toCodePage(korean, 949);
    EXPECT_EQ(cp949, "\xC7\xD1\xB1\xB9\xBE\xEE \xC5\xD8\xBD\xBA\xC6\xAE");
    EXPECT_EQ(fromCodePage(cp949, 949), korean);
}

TEST(Text, AnsiCodePageFollowsTheEnvironment) {
    {
        ScopedEnv acp("FABRISK_ACP", std::nullopt);
        // Without FABRISK_ACP the ANSI code page is 1252, where é is a single byte.
        EXPECT_EQ(ansiCodePage(), 1252u);
        EXPECT_EQ(AnsiString(u"caf\u00E9").bytes(), "caf\xE9");
    }
    ScopedEnv acp("FABRISK_ACP", "949");
    EXPECT_EQ(ansiCodePage(), 949u);
    const AnsiString text(korean);
    // Six Hangul syllables at two bytes each in code page 949, plus one space, make 13 bytes.
    EXPECT_EQ(text.Length(), 13u);
    EXPECT_EQ(text.toString(), korean);
}

TEST(Text, UnconvertibleCharactersNeverThrow) {
    // Korean in Windows-1252, an emoji (a surrogate pair) and a lone surrogate.
    EXPECT_EQ(toCodePage(u"a\uD55Cb", 1252), "a?b");
    // A surrogate pair counts as one character and gives a single '?'.
    EXPECT_EQ(toCodePage(u"x\U0001F600y", 1252), "x?y");
    EXPECT_EQ(toCodePage(String(u"p") + char16_t(0xD800) + u"q", 949), "p?q");
    EXPECT_EQ(toUtf8(String(u"p") + char16_t(0xDC00)), "p\xEF\xBF\xBD");
    // A broken double-byte sequence and bytes that are not UTF-8.
    EXPECT_EQ(fromCodePage("\xC7", 949), u"\uFFFD");
    // 0xFF is never valid, and 0xC3 starts a sequence that the input cuts off, so each gives its
    // own U+FFFD.
    EXPECT_EQ(fromUtf8("a\xFF\xC3"), u"a\uFFFD\uFFFD");
    // The three overlong bytes give one U+FFFD, not three.
    EXPECT_EQ(fromUtf8("\xE0\x80\x80"), u"\uFFFD"); // overlong
    // A valid four-byte sequence decodes to a surrogate pair.
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    // An unknown code page falls back to Windows-1252 instead of failing.
    EXPECT_EQ(toCodePage(u"\u00E9", 64999), "\xE9");
}

TEST(Text, NamesCompareWithoutRegardToCase) {
    EXPECT_TRUE(equalsNoCase(u"DefaultDir", u"Defaultdir"));
    // Case folding covers accented letters; ß is the same on both sides here.
    EXPECT_TRUE(equalsNoCase(u"stra\u00DFe \u00E9t\u00E9", u"STRA\u00DFE \u00C9T\u00C9"));
    EXPECT_FALSE(equalsNoCase(u"Color", u"Colour"));
    EXPECT_EQ(upperCase(u"canvasInfor"), u"CANVASINFOR");
}

} // namespace
