/*
 * Checks the colour record's file layouts byte by byte. Versions 0 and 1 use a short header and
 * eight-bit names. Version 2 and above use 53 fixed bytes, including four doubles, followed by
 * UTF-16 names. An optional tag block may follow either. Image builds the expected little-endian
 * bytes field by field. The RecordFile fixture writes inputs to temporary files and holds their
 * read handles until TearDown. written captures what a write call puts into a fresh file. Reads
 * are judged by their result, the fields they fill and the position they leave, so that records
 * can follow one another.
 */
#include "colour/Tclrutil.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Little-endian images built field by field, to compare against what the record writes.
struct Image {
    Bytes bytes;
    Image& u8(BYTE v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first: u16(0x1234) appends 0x34 then 0x12, and u32 builds on u16 the same way.
    Image& u16(WORD v) { return u8(BYTE(v)).u8(BYTE(v >> 8)); }
    Image& u32(DWORD v) { return u16(WORD(v)).u16(WORD(v >> 16)); }
    Image& f64(double v) {
        BYTE raw[8];
        // The double's bytes are copied as the host stores them.
        std::memcpy(raw, &v, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    Image& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Each unit goes out as two bytes with no terminator; callers append u16(0) where the layout
    // has one.
    Image& wide(const std::u16string& s) {
        for (char16_t unit : s) {
            u16(unit);
        }
        return *this;
    }
};

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class RecordFile : public ::testing::Test {
protected:
    // A read-only handle on a file holding `bytes`, positioned at its start.
    HANDLE open(const Bytes& bytes) {
        // The counter gives every call its own file, so several handles can stay open within one
        // test.
        const std::string path = folder_.file("in" + std::to_string(count_++));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return track(CreateFileW(platform::text::fromUtf8(path).c_str(), GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    // What `write` puts into a new file.
    template <class Write> Bytes written(Write write) {
        const std::string path = folder_.file("out" + std::to_string(count_++));
        // The handle is closed before reading back, so the ifstream sees everything the write
        // produced.
        HANDLE file =
            CreateFileW(platform::text::fromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(write(file));
        CloseHandle(file);
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    Bytes image(const TColorData& colour, int version) {
        return written([&](HANDLE file) { return colour.WriteToFile(file, version); });
    }

    // Moving by zero from the current position returns that position and leaves it unchanged.
    static DWORD position(HANDLE file) { return SetFilePointer(file, 0, nullptr, FILE_CURRENT); }

    void TearDown() override {
        for (HANDLE file : handles_) {
            CloseHandle(file);
        }
    }

private:
    HANDLE track(HANDLE file) {
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        handles_.push_back(file);
        return file;
    }

    testing_support::TempFolder folder_;
    std::vector<HANDLE> handles_;
    int count_ = 0;
};

// Builds the 21 bytes before the doubles: a 32-bit 1, ExtraByte, Info, page, number, ExtraByte2,
// ExtraWord1 to 3, then the colour in blue, green, red, reserved order.
Image v2Header(WORD info, WORD page, BYTE number, const RGBQUAD& rgb) {
    Image image;
    image.u32(1).u8(0).u16(info).u16(page).u8(number).u8(0).u16(0).u16(0).u16(0);
    image.u8(rgb.rgbBlue).u8(rgb.rgbGreen).u8(rgb.rgbRed).u8(rgb.rgbReserved);
    return image;
}

TEST_F(RecordFile, Version2ImageIsByteExactAndReadsBack) {
    TColorData colour;
    colour.SetUserColor(0, 0x0102, 3, 10, 20, 30, u"F", u"Ab", nullptr, nullptr);
    colour.ExtraByte = 0xE1;
    colour.ExtraByte2 = 0xE2;
    colour.ExtraWord1 = -2;
    colour.ExtraWord2 = 0x1234;
    colour.ExtraWord3 = 7;
    colour.Components[3] = 0.5;
    colour.Additional.Add(101, 2, 3, "xy");

    // SetUserColor with both names writes Info 0x7000. After the doubles each name is a unit count
    // that includes the terminator, colour name first, so Ab is counted 3 and F 2. The tag block
    // is a 255 marker and a 32-bit tag count, then per tag its number, type, element count and
    // data, here x, y, 0.
    Image expected;
    expected.u32(1).u8(0xE1).u16(0x7000).u16(0x0102).u8(3).u8(0xE2);
    expected.u16(0xFFFE).u16(0x1234).u16(7).u8(30).u8(20).u8(10).u8(0);
    expected.f64(10).f64(20).f64(30).f64(0.5);
    expected.u16(3).wide(u"Ab").u16(0);
    expected.u16(2).wide(u"F").u16(0);
    expected.u8(255).u32(1).u16(101).u16(2).u32(3).text("xy").u8(0);
    const Bytes bytes = image(colour, 2);
    EXPECT_EQ(bytes, expected.bytes);
    EXPECT_EQ(image(colour, 7), expected.bytes) << "every version from 2 up writes this layout";

    TColorData back;
    HANDLE file = open(bytes);
    ASSERT_TRUE(back.ReadFromFile(file, 2));
    // The read consumed the tag block exactly, so a following record would start here.
    EXPECT_EQ(position(file), bytes.size());
    EXPECT_EQ(image(back, 2), bytes);
    EXPECT_EQ(back.ColorName, u"Ab");
    EXPECT_EQ(back.FileName, u"F");
    EXPECT_EQ(back.ExtraWord1, -2);
    EXPECT_EQ(back.Components[3], 0.5);
}

TEST_F(RecordFile, Version2WithoutTagsWritesNoBlockAndNextRecordFollows) {
    TColorData first;
    first.SetCVStandardColor(40, 2, 1, 2, 3);
    TColorData second;
    second.SetPantoneColor(41, 3, 4, 5, 6);
    const Bytes one = image(first, 2);
    // A record without tags ends at the 53 fixed bytes. The writer emits no marker, and the
    // reader, finding the next record's first byte 1 instead of 255, steps back over it.
    EXPECT_EQ(one.size(), 53u);
    HANDLE file = open(joined(one, image(second, 2)));
    TColorData a, b;
    ASSERT_TRUE(a.ReadFromFile(file, 2));
    EXPECT_EQ(position(file), 53u) << "the look for a marker gives its byte back";
    ASSERT_TRUE(b.ReadFromFile(file, 2));
    EXPECT_EQ(a.GetInfo(), 3);
    EXPECT_EQ(b.GetInfo(), 5);
    EXPECT_EQ(b.Page, 41);
}

TEST_F(RecordFile, StoredLegacyKindsComeBackNormalised) {
    const struct {
        int version;
        WORD info, page, expectedInfo, expectedPage;
    } cases[] = {
        {2, 1, 100, 3, 34}, {2, 2, 5, 4, 1005}, {2, 1, 11, 3, 20},    {2, 1, 14, 3, 14},
        {1, 1, 11, 3, 20},  {1, 2, 0, 4, 1000}, {0, 1, 1020, 3, 167}, {0, 2, 7, 4, 1007},
    };
    for (const auto& c : cases) {
        Image stored;
        // Version 1 stores Info, page, number and four colour bytes, 9 in all; version 0 adds a
        // spare byte after the number, 10 in all. In every version, stored kinds 1 and 2 come back
        // as 3 and 4 with their pages renumbered.
        if (c.version == 2) {
            stored = v2Header(c.info, c.page, 0, RGBQUAD{}).f64(0).f64(0).f64(0).f64(0);
        } else if (c.version == 1) {
            stored.u16(c.info).u16(c.page).u8(0).u32(0);
        } else {
            stored.u16(c.info).u16(c.page).u8(0).u8(0).u32(0);
        }
        TColorData colour;
        ASSERT_TRUE(colour.ReadFromFile(open(stored.bytes), c.version));
        EXPECT_EQ(colour.GetInfo(), c.expectedInfo) << c.version << " " << c.info;
        EXPECT_EQ(colour.Page, c.expectedPage) << c.version << " " << c.info;
    }
}

TEST_F(RecordFile, Version0TakesInfoAsStoredAndKeepsTheSpareFields) {
    Image stored;
    // Version 0 takes Info as stored, so 0x1000 stays although no name follows, while kind 1 with
    // page 11 still becomes kind 3, page 20. Fields this layout lacks, ExtraWord2 and the
    // components, keep their earlier values.
    stored.u16(0x1001).u16(11).u8(5).u8(0xAA).u8(0x30).u8(0x20).u8(0x10).u8(0);
    TColorData colour;
    colour.ExtraWord2 = 44;
    colour.Components[0] = 1.5;
    HANDLE file = open(stored.bytes);
    ASSERT_TRUE(colour.ReadFromFile(file, 0));
    EXPECT_EQ(position(file), 10u);
    EXPECT_EQ(colour.GetInfo(), 0x1003) << "name bit kept though no name was stored";
    EXPECT_EQ(colour.Page, 20);
    EXPECT_EQ(colour.Number, 5);
    EXPECT_EQ(colour.GetColorRef(), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(colour.ExtraWord2, 44);
    EXPECT_EQ(colour.Components[0], 1.5);
    EXPECT_FALSE(colour.ColorName);

    TColorData cut;
    cut.Page = 99;
    // A read that runs out inside the fixed part reports failure and changes no field.
    EXPECT_FALSE(cut.ReadFromFile(open(Bytes(stored.bytes.begin(), stored.bytes.end() - 1)), 0));
    EXPECT_EQ(cut.Page, 99) << "a cut record changes no field";

    // The announced but absent name is stored with a count of 0 and survives the trip.
    const Bytes once = image(colour, 2);
    TColorData back;
    ASSERT_TRUE(back.ReadFromFile(open(once), 2));
    EXPECT_EQ(back.GetInfo(), 0x1003);
    EXPECT_FALSE(back.ColorName);
    EXPECT_EQ(image(back, 2), once);
}

TEST_F(RecordFile, Version1UserColourWithNames) {
    // The variable selects the code page for eight-bit names; under 1252 the accented letter is
    // one byte, so the colour name is counted 4.
    testing_support::ScopedEnv codePage("FABRISK_ACP", "1252");
    TColorData colour;
    colour.SetUserColor(0, 0x0102, 3, 10, 20, 30, u"f.pal", u"Red\u00e9", nullptr, nullptr);
    Image expected;
    // Version 1 writes Info 0x10 for a user colour, then the file name and the colour name, each a
    // byte count and the text without a terminator. Reading 0x10 back gives UserBit, and each
    // non-empty name adds its own bit.
    expected.u16(0x10).u16(0x0102).u8(3).u8(30).u8(20).u8(10).u8(0);
    expected.u16(5).text("f.pal").u16(4).text("Red\xe9");
    const Bytes bytes = image(colour, 1);
    EXPECT_EQ(bytes, expected.bytes);
    EXPECT_EQ(image(colour, 0), bytes) << "version 0 is written in the version-1 layout";

    TColorData back;
    HANDLE file = open(bytes);
    ASSERT_TRUE(back.ReadFromFile(file, 1));
    EXPECT_EQ(position(file), bytes.size());
    EXPECT_EQ(back.GetInfo(),
              TColorData::UserBit | TColorData::FileNameBit | TColorData::ColorNameBit);
    EXPECT_EQ(back.FileName, u"f.pal");
    EXPECT_EQ(back.ColorName, u"Red\u00e9");
    EXPECT_EQ(back.Page, 0x0102);
    EXPECT_EQ(back.GetColorRef(), RGB(10, 20, 30));
}

// Legacy names are ANSI text in the system's code page, on Korean systems two bytes a syllable.
TEST_F(RecordFile, Version1NamesFollowTheAnsiCodePage) {
    testing_support::ScopedEnv codePage("FABRISK_ACP", "949");
    TColorData colour;
    colour.SetUserColor(0, 0, 0, 0, 0, 0, nullptr, u"\ud55c\uad6d", nullptr, nullptr);
    Image expected;
    // An absent file name is written as a zero count; under code page 949 the two-syllable name
    // takes four bytes.
    expected.u16(0x10).u16(0).u8(0).u32(0).u16(0).u16(4).text("\xC7\xD1\xB1\xB9");
    const Bytes bytes = image(colour, 1);
    EXPECT_EQ(bytes, expected.bytes);
    TColorData back;
    ASSERT_TRUE(back.ReadFromFile(open(bytes), 1));
    EXPECT_EQ(back.ColorName, u"\ud55c\uad6d");
    EXPECT_FALSE(back.FileName);
}

TEST_F(RecordFile, Version1LegacyBitsAndEmptyNames) {
    const struct {
        WORD legacy, info;
    } cases[] = {{0x03, 0x0003}, {0x13, 0x4003}, {0x93, 0xC003}, {0x83, 0x8003}, {0x73, 0x4003}};
    for (const auto& c : cases) {
        Image stored;
        stored.u16(c.legacy).u16(0).u8(0).u32(0);
        // The reader expects the two name counts only when 0x10 is set, so they are written only
        // then.
        if (c.legacy & 0x10) {
            stored.u16(0).u16(0); // both names empty: they stay absent
        }
        TColorData colour;
        HANDLE file = open(stored.bytes);
        ASSERT_TRUE(colour.ReadFromFile(file, 1));
        EXPECT_EQ(position(file), stored.bytes.size());
        EXPECT_EQ(colour.GetInfo(), c.info) << std::hex << c.legacy;
        EXPECT_FALSE(colour.FileName);
        EXPECT_FALSE(colour.ColorName);
    }
}

// For kind 6, version 1 writes tag 101's text after the fixed bytes as a byte count without the
// terminator, 13 for the 14-byte tag, and no tag block. Reading it back rebuilds tag 101 with type
// 2 and count 14.
TEST_F(RecordFile, Version1PantoneNameBecomesTag101AndRoundTrips) {
    TColorData colour;
    colour.SetPantoneColor(9, 1, 200, 100, 50);
    colour.Additional.Add(101, 2, 14, "PANTONE 123 C");
    colour.SetInfo(static_cast<WORD>((colour.GetInfo() & ~TColorData::KindMask) | 6));

    Image expected;
    expected.u16(6).u16(9).u8(1).u8(50).u8(100).u8(200).u8(0).u16(13).text("PANTONE 123 C");
    const Bytes bytes = image(colour, 1);
    EXPECT_EQ(bytes, expected.bytes);

    // A second record after it: the reader looks for a block, finds none and gives the byte back.
    TColorData other;
    other.SetCVTextileColor(3, 4, 5, 6, 7);
    HANDLE file = open(joined(bytes, image(other, 1)));
    TColorData back, second;
    ASSERT_TRUE(back.ReadFromFile(file, 1));
    EXPECT_EQ(position(file), bytes.size());
    ASSERT_TRUE(second.ReadFromFile(file, 1));
    EXPECT_EQ(second.GetInfo(), 4);
    EXPECT_EQ(second.Page, 3);

    EXPECT_EQ(back.GetInfo(), 6);
    ASSERT_EQ(back.Additional.Count(), 1);
    const auto& tag = back.Additional.Item(0);
    EXPECT_EQ(tag.Tag, 101);
    EXPECT_EQ(tag.Type, 2);
    EXPECT_EQ(tag.Count, 14u);
    EXPECT_STREQ(reinterpret_cast<const char*>(tag.Data.data()), "PANTONE 123 C");
    EXPECT_EQ(image(back, 1), bytes);
}

TEST_F(RecordFile, Version1PantoneBranchVariants) {
    // Kind 6 with the legacy flag: no name, then an old-marker block with the old tag 21.
    Image flagged;
    flagged.u16(0x86).u16(0).u8(0).u32(0);
    flagged.u8(50).u32(1).u16(21).u16(2).u32(3).text("ab").u8(0);
    // Kind 6 with a name and a block: the block's tags win, the name adds nothing.
    Image both;
    both.u16(6).u16(0).u8(0).u32(0).u16(2).text("NM");
    both.u8(255).u32(1).u16(102).u16(1).u32(1).u8(9);
    // Kind 6 with an empty name: nothing is added.
    Image empty;
    empty.u16(6).u16(0).u8(0).u32(0).u16(0);
    // Another kind: a following 255 is not taken as a block.
    Image plain;
    plain.u16(5).u16(0).u8(0).u32(0);

    // end is where the read must leave the file: the whole image, except in the kind-5 case, where
    // the reader stops after the 9 fixed bytes and leaves the 255 and its count unread.
    const struct {
        const char* what;
        Bytes bytes;
        WORD info;
        int tags;
        WORD firstTag;
        DWORD end;
    } cases[] = {
        {"flagged", flagged.bytes, 0x8006, 1, 101, DWORD(flagged.bytes.size())},
        {"name and block", both.bytes, 6, 1, 102, DWORD(both.bytes.size())},
        {"empty name", empty.bytes, 6, 0, 0, DWORD(empty.bytes.size())},
        {"other kind", Image(plain).u8(255).u32(0).bytes, 5, 0, 0, 9},
    };
    for (const auto& c : cases) {
        TColorData colour;
        HANDLE file = open(c.bytes);
        ASSERT_TRUE(colour.ReadFromFile(file, 1)) << c.what;
        EXPECT_EQ(colour.GetInfo(), c.info) << c.what;
        ASSERT_EQ(colour.Additional.Count(), c.tags) << c.what;
        if (c.tags) {
            EXPECT_EQ(colour.Additional.Item(0).Tag, c.firstTag) << c.what;
        }
        EXPECT_EQ(position(file), c.end) << c.what;
    }
}

TEST_F(RecordFile, ExtraDataBlockImage) {
    TColorData colour;
    colour.SetPantoneColor(1, 2, 3, 4, 5);
    // An empty tag list writes nothing, not even the marker.
    EXPECT_TRUE(written([&](HANDLE file) { return colour.WriteAdditionalData(file); }).empty());

    colour.Additional.Add(101, 2, 6, "ABCDE");
    Image expected;
    expected.u8(255).u32(1).u16(101).u16(2).u32(6).text("ABCDE").u8(0);
    EXPECT_EQ(written([&](HANDLE file) { return colour.WriteAdditionalData(file); }),
              expected.bytes);
}

// Marker 50 opens the old form of the block, and the declared count of 8 stops the read before the
// trailing 0x77. Only the low byte of each tag and type counts. Old tags 20 to 23 become 100 to
// 103 and 40 becomes 200, while 0xFF07 gives 7. Tag and type 50 both come back as 65535, reading
// no data. Type 0 with count 0xFFFFFFFF also reads no data.
TEST_F(RecordFile, ExtraDataBlockRenumbersOldIdentifiers) {
    Image block;
    block.u8(50).u32(8);
    block.u16(0x0114).u16(0x0102).u32(1).u8('a'); // high bytes are ignored: tag 20, type 2
    block.u16(21).u16(1).u32(1).u8('b');
    block.u16(22).u16(3).u32(1).u16(0x0201);
    block.u16(23).u16(4).u32(1).u32(0x04030201);
    block.u16(40).u16(5).u32(1).u32(7);
    block.u16(50).u16(50).u32(1000000); // no size: no data follows
    block.u16(0xFF07).u16(6).u32(2).u16(1).u16(2);
    block.u16(101).u16(0).u32(0xFFFFFFFF);
    block.u8(0x77);

    TColorData colour;
    HANDLE file = open(block.bytes);
    ASSERT_TRUE(colour.ReadAdditionalData(file));
    EXPECT_EQ(position(file), block.bytes.size() - 1);
    const struct {
        WORD tag, type;
        DWORD count;
        std::size_t size;
    } expected[] = {{100, 2, 1, 1}, {101, 1, 1, 1},         {102, 3, 1, 2},
                    {103, 4, 1, 4}, {200, 5, 1, 4},         {65535, 65535, 1000000, 0},
                    {7, 6, 2, 4},   {101, 0, 0xFFFFFFFF, 0}};
    ASSERT_EQ(colour.Additional.Count(), 8);
    for (int i = 0; i < 8; ++i) {
        const auto& tag = colour.Additional.Item(i);
        EXPECT_EQ(tag.Tag, expected[i].tag) << i;
        EXPECT_EQ(tag.Type, expected[i].type) << i;
        EXPECT_EQ(tag.Count, expected[i].count) << i;
        EXPECT_EQ(tag.Data.size(), expected[i].size) << i;
    }
    EXPECT_EQ(colour.Additional.Item(3).Data, (Bytes{1, 2, 3, 4}));
}

TEST_F(RecordFile, AbsentBlockGivesItsByteBack) {
    // An empty file, or a first byte other than a marker, means there is no block: the read
    // succeeds, adds no tags and leaves the position unchanged.
    for (const Bytes& bytes : {Bytes{}, Bytes{7, 255}, Bytes{1, 0, 0, 0}}) {
        TColorData colour;
        HANDLE file = open(bytes);
        EXPECT_TRUE(colour.ReadAdditionalData(file));
        EXPECT_EQ(position(file), 0u);
        EXPECT_EQ(colour.Additional.Count(), 0);
    }
}

// A negative version reads nothing. It only drops the names, their Info bits and the tags, leaving
// page 11 and kind 1 unchanged.
TEST_F(RecordFile, NegativeVersionOnlyFreesNamesAndTags) {
    TColorData colour;
    colour.SetUserColor(0, 11, 1, 1, 2, 3, u"f", u"c", nullptr, nullptr);
    colour.Additional.Add(101, 2, 1, "");
    colour.Info = static_cast<WORD>((colour.Info & ~TColorData::KindMask) | 1);
    HANDLE file = open(Bytes(60, 0));
    EXPECT_TRUE(colour.ReadFromFile(file, -1));
    EXPECT_EQ(position(file), 0u);
    EXPECT_EQ(colour.GetInfo(), TColorData::UserBit | 1) << "kind 1 is not normalised";
    EXPECT_EQ(colour.Page, 11);
    EXPECT_FALSE(colour.ColorName);
    EXPECT_FALSE(colour.FileName);
    EXPECT_EQ(colour.Additional.Count(), 0);
}

// Every cut of a record reads without crashing; only the whole record, or the record without its
// optional block, counts as complete.
TEST_F(RecordFile, CutRecordsAreReportedIncomplete) {
    TColorData rich;
    rich.SetUserColor(0, 5, 6, 7, 8, 9, u"file", u"colour", nullptr, nullptr);
    rich.Additional.Add(101, 2, 3, "xy");
    rich.Additional.Add(200, 4, 2, nullptr);
    TColorData pantone;
    pantone.SetPantoneColor(1, 2, 3, 4, 5);
    pantone.Additional.Add(101, 2, 4, "abc");
    pantone.SetInfo(static_cast<WORD>((pantone.GetInfo() & ~TColorData::KindMask) | 6));

    const struct {
        const TColorData* colour;
        int version;
        std::size_t withoutBlock;
    } cases[] = {
        {&rich, 2, 53 + 2 + 14 + 2 + 10}, {&rich, 1, 9 + 2 + 4 + 2 + 6}, {&pantone, 1, 9 + 2 + 3}};
    for (const auto& c : cases) {
        const Bytes whole = image(*c.colour, c.version);
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            TColorData colour;
            colour.Page = 0xBEEF;
            const bool complete = colour.ReadFromFile(
                open(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut))), c.version);
            EXPECT_EQ(complete, cut == whole.size() || cut == c.withoutBlock)
                << "version " << c.version << " cut at " << cut;
            const std::size_t header = c.version == 2 ? 53 : 9;
            // Fields change only once the fixed part is complete, so any shorter cut keeps the
            // 0xBEEF page.
            EXPECT_EQ(colour.Page, cut < header ? 0xBEEF : c.colour->Page) << cut;
        }
    }
}

// Each image declares more data than follows: a name of 65535 units, 0xFFFFFFFF tags, 0xFFFFFFFF
// four-byte elements, and an eight-bit name of 65535 bytes. Each read must fail and keep no
// partial name or tag.
TEST_F(RecordFile, HostileCountsAreCheckedBeforeUse) {
    const Image header = v2Header(0x1000, 0, 0, RGBQUAD{}).f64(0).f64(0).f64(0).f64(0);
    const struct {
        const char* what;
        Bytes bytes;
        int version;
    } cases[] = {
        {"name count past the end", Image(header).u16(0xFFFF).u16('a').bytes, 2},
        {"tag count past the end",
         v2Header(0, 0, 0, RGBQUAD{}).f64(0).f64(0).f64(0).f64(0).u8(255).u32(0xFFFFFFFF).bytes, 2},
        {"tag data past the end",
         v2Header(0, 0, 0, RGBQUAD{})
             .f64(0)
             .f64(0)
             .f64(0)
             .f64(0)
             .u8(255)
             .u32(1)
             .u16(1)
             .u16(4)
             .u32(0xFFFFFFFF)
             .u32(0)
             .bytes,
         2},
        {"ansi name past the end",
         Image().u16(0x10).u16(0).u8(0).u32(0).u16(0xFFFF).text("ab").bytes, 1},
    };
    for (const auto& c : cases) {
        TColorData colour;
        EXPECT_FALSE(colour.ReadFromFile(open(c.bytes), c.version)) << c.what;
        EXPECT_FALSE(colour.ColorName) << c.what;
        EXPECT_FALSE(colour.FileName) << c.what;
        EXPECT_EQ(colour.Additional.Count(), 0) << c.what;
    }
}

// 70000 units do not fit a 16-bit count. Version 1 keeps 65535 bytes; version 2 keeps 65534 units,
// because its count includes the terminator. Reading the next record's page 77 shows the shortened
// names leave the following record aligned.
TEST_F(RecordFile, OverlongNamesAreCutToWhatTheLengthFieldHolds) {
    TColorData colour;
    const std::u16string longName(70000, u'n');
    colour.SetUserColor(0, 1, 2, 3, 4, 5, longName.c_str(), longName.c_str(), nullptr, nullptr);
    TColorData next;
    next.SetCVStandardColor(77, 1, 1, 1, 1);

    for (int version : {1, 2}) {
        HANDLE file = open(joined(image(colour, version), image(next, version)));
        TColorData back, after;
        ASSERT_TRUE(back.ReadFromFile(file, version)) << version;
        ASSERT_TRUE(after.ReadFromFile(file, version)) << version;
        const std::size_t kept = version == 1 ? 65535 : 65534;
        EXPECT_EQ(back.ColorName, std::u16string(kept, u'n')) << version;
        EXPECT_EQ(back.FileName, std::u16string(kept, u'n')) << version;
        EXPECT_EQ(after.Page, 77) << version;
    }
}

// The count of 3 covers only the letters and no terminator follows, yet the read succeeds with
// exactly three units.
TEST_F(RecordFile, WideNameWithoutTerminatorStopsAtItsCount) {
    const Bytes bytes =
        v2Header(0x1000, 0, 0, RGBQUAD{}).f64(0).f64(0).f64(0).f64(0).u16(3).wide(u"abc").bytes;
    TColorData colour;
    ASSERT_TRUE(colour.ReadFromFile(open(bytes), 2));
    EXPECT_EQ(colour.ColorName, u"abc");
}

// A handle opened for reading only makes both write calls report failure.
TEST_F(RecordFile, WriteToAReadOnlyHandleFails) {
    TColorData colour;
    colour.Additional.Add(1, 1, 1, "z");
    HANDLE file = open(Bytes{});
    EXPECT_FALSE(colour.WriteToFile(file, 2));
    EXPECT_FALSE(colour.WriteAdditionalData(file));
}

} // namespace
