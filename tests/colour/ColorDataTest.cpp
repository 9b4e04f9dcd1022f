/*
 * Checks the colour record: its defaults, the Info word with its kind bits and flags, the setters
 * that replace the whole record, deep copying, the renumbering of old kinds and pages, and the
 * list of tagged additional data. fillEverything sets names, a tag, a flag and spare fields, so
 * each test that starts from it shows which fields a call clears and which survive.
 */
#include "colour/Tclrutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string tagText(TColorData& colour, WORD tag) {
    const BYTE* data = colour.Additional.Find(tag);
    return data ? std::string(reinterpret_cast<const char*>(data)) : std::string("<none>");
}

// Names, a tag, the legacy flag and spare fields: everything a setter must replace or keep.
void fillEverything(TColorData& colour) {
    colour.SetUserColor(0, 1, 2, 3, 4, 5, u"f.pal", u"name", nullptr, nullptr);
    colour.Additional.Add(101, 2, 3, "ab");
    colour.Info |= TColorData::LegacyBit;
    colour.ExtraByte = 7;
    colour.ExtraWord2 = 9;
    colour.ExtraWord3 = -4;
}

TEST(ColorData, NewRecordIsBlackKindZeroWithComponentsUnset) {
    TColorData colour;
    EXPECT_EQ(colour.GetInfo(), 0);
    EXPECT_EQ(colour.GetColorRef(), 0u);
    // 999.0 marks a component as unset; setters fill only the channels they are given.
    for (double component : colour.Components) {
        EXPECT_EQ(component, 999.0);
    }
    EXPECT_FALSE(colour.ColorName);
    EXPECT_FALSE(colour.FileName);
    EXPECT_EQ(colour.Additional.Count(), 0);
}

// SetInfo keeps the record's own 0x8000 and takes the low 15 bits of the value, so 0xFFFF gives
// 0x7FFF. SetLegacyInfo rebuilds the whole word from the value: the low four bits are the kind
// (127 gives 15), 0x10 adds 0x4000, 0x80 adds 0xC000, and an old 0x8000 disappears (0x0005 gives
// 0x0005).
TEST(ColorData, InfoSettersKeepOrDecodeTheLegacyFlag) {
    const struct {
        WORD before, value, afterSetInfo, afterSetLegacyInfo;
    } cases[] = {
        {0, 5, 5, 5},
        {0, 0x10 | 3, 0x13, 0x4003},
        {0, 0x80 | 3, 0x83, 0xC003},
        {0, 127, 127, 0x400F},
        {0, 0xFFFF, 0x7FFF, 0xC00F},
        {0x8000, 0x0005, 0x8005, 0x0005},
        {0x8000, 0x7123, 0xF123, 0xC003},
    };
    for (const auto& c : cases) {
        TColorData a;
        a.Info = c.before;
        a.SetInfo(c.value);
        EXPECT_EQ(a.GetInfo(), c.afterSetInfo) << std::hex << c.before << " " << c.value;
        TColorData b;
        b.Info = c.before;
        b.SetLegacyInfo(c.value);
        EXPECT_EQ(b.GetInfo(), c.afterSetLegacyInfo) << std::hex << c.before << " " << c.value;
    }
}

// Each of the six setters sets Info to 0x8000 plus its kind, 0 to 5. Each stores page and number,
// and copies the channels into both the colour word and the first three components. Each clears
// the names, the tags, ExtraByte, ExtraWord3 and rgbReserved.
TEST(ColorData, SettersReplaceTheWholeRecordAndKeepTheLegacyFlag) {
    using Setter = void (TColorData::*)(WORD, BYTE, BYTE, BYTE, BYTE);
    const struct {
        Setter set;
        WORD kind;
    } cases[] = {
        {&TColorData::SetPrinterColor, 0},   {&TColorData::SetPantone1000, 1},
        {&TColorData::SetPantoneTextile, 2}, {&TColorData::SetCVStandardColor, 3},
        {&TColorData::SetCVTextileColor, 4}, {&TColorData::SetPantoneColor, 5},
    };
    for (const auto& c : cases) {
        TColorData colour;
        fillEverything(colour);
        (colour.*c.set)(12, 34, 10, 20, 30);
        EXPECT_EQ(colour.GetInfo(), 0x8000 | c.kind);
        EXPECT_EQ(colour.Page, 12);
        EXPECT_EQ(colour.Number, 34);
        EXPECT_EQ(colour.GetColorRef(), RGB(10, 20, 30));
        EXPECT_EQ(colour.Rgb.rgbReserved, 0);
        EXPECT_FALSE(colour.ColorName);
        EXPECT_FALSE(colour.FileName);
        EXPECT_EQ(colour.Additional.Count(), 0);
        EXPECT_EQ(colour.ExtraByte, 0);
        EXPECT_EQ(colour.ExtraWord3, 0);
        EXPECT_EQ(colour.Components[0], 10);
        EXPECT_EQ(colour.Components[1], 20);
        EXPECT_EQ(colour.Components[2], 30);
        EXPECT_EQ(colour.Components[3], 999.0);
    }

    // SetNormal clears the Info, page and number left by an earlier setter, giving kind 0 with no
    // flag.
    TColorData plain;
    plain.SetPantoneColor(5, 6, 1, 1, 1);
    plain.SetNormal(9, 8, 7);
    EXPECT_EQ(plain.GetInfo(), 0);
    EXPECT_EQ(plain.Page, 0);
    EXPECT_EQ(plain.Number, 0);
    EXPECT_EQ(plain.GetColorRef(), RGB(9, 8, 7));
}

TEST(ColorData, UserColourTakesOnlyTheNamesGiven) {
    TColorData colour;
    // Only the non-null file and colour names set their fields and Info bits; the last two
    // arguments leave no trace in either.
    colour.SetUserColor(77, 3, 4, 1, 2, 3, nullptr, u"Sky", u"ignored", u"ignored");
    EXPECT_EQ(colour.GetInfo(), TColorData::UserBit | TColorData::ColorNameBit);
    EXPECT_EQ(colour.ColorName, u"Sky");
    EXPECT_FALSE(colour.FileName);

    colour.SetUserColor(0, 3, 4, 1, 2, 3, u"a.pal", nullptr, nullptr, nullptr);
    EXPECT_EQ(colour.GetInfo(), TColorData::UserBit | TColorData::FileNameBit);
    EXPECT_EQ(colour.FileName, u"a.pal");
    EXPECT_FALSE(colour.ColorName);
}

// The source is destroyed before the checks, so every name and tag in the copy must be its own
// storage. The copy's earlier file name and tag 102 are replaced, not merged.
TEST(ColorData, AssignCopiesDeeply) {
    auto source = std::make_unique<TColorData>();
    source->SetUserColor(0, 300, 9, 10, 20, 30, u"file", u"colour", nullptr, nullptr);
    source->ExtraByte = 1;
    source->ExtraByte2 = 2;
    source->ExtraWord1 = -1;
    source->ExtraWord2 = 2;
    source->ExtraWord3 = 3;
    source->Components[3] = 0.25;
    source->Additional.Add(101, 2, 4, "abc");
    source->Additional.Add(200, 4, 2, "\1\2\3\4\5\6\7\10");

    TColorData copy;
    copy.SetUserColor(0, 1, 1, 1, 1, 1, u"old", nullptr, nullptr, nullptr);
    copy.Additional.Add(102, 1, 1, "x");
    copy.Assign(*source);
    source.reset();

    EXPECT_EQ(copy.GetInfo(),
              TColorData::UserBit | TColorData::ColorNameBit | TColorData::FileNameBit);
    EXPECT_EQ(copy.Page, 300);
    EXPECT_EQ(copy.Number, 9);
    EXPECT_EQ(copy.GetColorRef(), RGB(10, 20, 30));
    EXPECT_EQ(copy.ExtraByte, 1);
    EXPECT_EQ(copy.ExtraByte2, 2);
    EXPECT_EQ(copy.ExtraWord1, -1);
    EXPECT_EQ(copy.ExtraWord3, 3);
    EXPECT_EQ(copy.Components[3], 0.25);
    EXPECT_EQ(copy.FileName, u"file");
    EXPECT_EQ(copy.ColorName, u"colour");
    ASSERT_EQ(copy.Additional.Count(), 2);
    EXPECT_EQ(tagText(copy, 101), "abc");
    EXPECT_EQ(copy.Additional.Item(1).Tag, 200);
    EXPECT_EQ(copy.Additional.Item(1).Data.size(), 8u);
    EXPECT_EQ(copy.Additional.Find(102), nullptr);
}

TEST(ColorData, AssigningToItselfChangesNothing) {
    TColorData colour;
    colour.SetUserColor(0, 5, 6, 7, 8, 9, u"f", u"c", nullptr, nullptr);
    colour.Additional.Add(101, 2, 2, "n");
    // Assigning a record to itself must keep its names and tags intact.
    colour.Assign(colour);
    EXPECT_EQ(colour.GetInfo(),
              TColorData::UserBit | TColorData::ColorNameBit | TColorData::FileNameBit);
    EXPECT_EQ(colour.ColorName, u"c");
    EXPECT_EQ(colour.FileName, u"f");
    EXPECT_EQ(colour.Additional.Count(), 1);
    EXPECT_EQ(tagText(colour, 101), "n");
}

TEST(ColorData, AssignVariantsMarkTheReceivingRecord) {
    TColorData source;
    source.SetPantoneColor(7, 8, 1, 2, 3);
    source.Additional.Add(101, 2, 5, "1234");

    TColorData user;
    // The user variant gives the receiver UserBit over the source's kind 5. The other variant sets
    // kind 6 and keeps the tags. The source's Info stays 5 throughout.
    user.AssignUserColor(source);
    EXPECT_EQ(user.GetInfo(), TColorData::UserBit | 5);

    TColorData pantone;
    pantone.AssignPantoneColor2(source);
    EXPECT_EQ(pantone.GetInfo() & TColorData::KindMask, 6);
    EXPECT_EQ(tagText(pantone, 101), "1234");

    EXPECT_EQ(source.GetInfo(), 5) << "the source keeps its Info";
}

// Kind 1 becomes kind 3, with its page looked up once in a table: 11 gives 20 and 20 gives 23,
// never 11 to 20 to 23. Pages missing from the table, such as 14 or 0, stay as they are. Kind 2
// becomes 4 with 1000 added to the page. Flag bits are kept; kinds 0, 3, 5 and 6 change nothing.
TEST(ColorData, NormalizeKindRenumbersTheOldBooks) {
    const struct {
        WORD info, page, expectedInfo, expectedPage;
    } cases[] = {
        {1, 11, 3, 20},                     // first table entry
        {1, 20, 3, 23},                     // not a second match after 11 became 20
        {1, 100, 3, 34}, {1, 1020, 3, 167}, // last table entry
        {1, 14, 3, 14},                     // missing page stays
        {1, 0, 3, 0},    {0x8001, 12, 0x8003, 21}, {2, 5, 4, 1005}, {0x4002, 0, 0x4004, 1000},
        {0, 11, 0, 11},  {3, 11, 3, 11},           {5, 11, 5, 11},  {6, 11, 6, 11},
    };
    for (const auto& c : cases) {
        TColorData colour;
        colour.Info = c.info;
        colour.Page = c.page;
        colour.NormalizeKind();
        EXPECT_EQ(colour.Info, c.expectedInfo) << c.info << " page " << c.page;
        EXPECT_EQ(colour.Page, c.expectedPage) << c.info << " page " << c.page;
    }
}

// Byte 0 picks the kind. Entries 1 and 2 keep their page (bytes 4 and 5, low byte first) and
// number (byte 6), then are normalised, so 1 with page 11 becomes kind 3, page 20. Entries 0 and 3
// give a plain colour with page and number 0, and 200 gives plain black. Bytes 1 to 3 are six-bit
// channels widened: 63 gives 255, 32 gives 130, 48 gives 195.
TEST(ColorData, LegacyEntryWidensChannelsAndNormalises) {
    const struct {
        BYTE entry[8];
        WORD info, page;
        BYTE number, red, green, blue;
    } cases[] = {
        {{0, 63, 32, 0, 0, 0, 0, 0}, 0, 0, 0, 255, 130, 0},
        {{1, 1, 2, 3, 11, 0, 4, 9}, 3, 20, 4, 4, 8, 12},
        {{2, 16, 48, 62, 0x34, 0x12, 7, 0}, 4, 0x1234 + 1000, 7, 65, 195, 251},
        {{3, 63, 63, 63, 5, 0, 6, 0}, 0, 0, 0, 255, 255, 255},
        {{200, 0, 0, 0, 5, 0, 6, 0}, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TColorData colour;
        fillEverything(colour);
        colour.SetLegacyEntry(c.entry);
        EXPECT_EQ(colour.Info, c.info) << int(c.entry[0]);
        EXPECT_EQ(colour.Page, c.page) << int(c.entry[0]);
        EXPECT_EQ(colour.Number, c.number) << int(c.entry[0]);
        EXPECT_EQ(colour.GetColorRef(), RGB(c.red, c.green, c.blue)) << int(c.entry[0]);
        EXPECT_EQ(colour.Components[0], c.red);
        EXPECT_EQ(colour.Components[3], 999.0);
        EXPECT_FALSE(colour.ColorName);
        EXPECT_FALSE(colour.FileName);
        EXPECT_EQ(colour.Additional.Count(), 0);
        EXPECT_EQ(colour.ExtraWord2, 0);
    }
}

// Types 1 and 2 are one byte an element, 3 and 6 two, 4 and 5 four. Data holds count times that
// size, so any other type keeps the count but stores no bytes, and Find returns null for it.
TEST(AdditionalColorData, ElementSizesAndUnsizedTypes) {
    TAdditionalColorData tags;
    const BYTE data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        WORD type;
        std::size_t size;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 4},  {5, 4},
                 {6, 2}, {0, 0}, {7, 0}, {50, 0}, {65535, 0}};
    for (const auto& c : cases) {
        tags.Clear();
        tags.Add(7, c.type, 3, data);
        ASSERT_EQ(tags.Count(), 1);
        EXPECT_EQ(tags.Item(0).Count, 3u) << c.type;
        EXPECT_EQ(tags.Item(0).Data.size(), 3 * c.size) << c.type;
        EXPECT_EQ(tags.Find(7) != nullptr, c.size != 0) << c.type;
    }
}

// Duplicate tags are kept and Find returns the first one. Null data is stored as zero bytes.
// AddFrom on the list itself appends copies of the three entries present before the call, in
// order, so the count ends at 6.
TEST(AdditionalColorData, FindTakesTheFirstAndAddFromKeepsOrder) {
    TAdditionalColorData tags;
    tags.Add(101, 2, 2, "a");
    tags.Add(101, 2, 2, "b");
    tags.Add(103, 3, 1, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(tags.Find(101)), "a");
    EXPECT_EQ(tags.Find(103)[0], 0) << "null data is zero-filled";
    EXPECT_EQ(tags.Find(104), nullptr);

    tags.AddFrom(tags);
    ASSERT_EQ(tags.Count(), 6);
    EXPECT_EQ(tags.Item(3).Tag, 101);
    EXPECT_EQ(tags.Item(4).Data[0], 'b');
    EXPECT_EQ(tags.Item(5).Tag, 103);
}

} // namespace
