/*
 * Implements the colour record and its tagged extra data. Every fill of a record (Assign, the Set
 * helpers, SetLegacyEntry) starts by dropping names and tags, so nothing from the previous colour
 * survives. Each fill then makes the name bits of Info agree with the names actually held. Legacy
 * palette entries come with 6-bit channels and the old book kinds 1 and 2, which NormalizeKind
 * renumbers to kinds 3 and 4 with pages in the suite's numbering.
 */
#include "colour/Tclrutil.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Pages of the old Pantone 1000 book in order; a page found at index i becomes page i + 20.
constexpr std::array<WORD, 148> pantone1000Pages = {
    11,  12,  13,  20,  30,  40,  50,  55,  60,  70,  75,  80,  90,   95,   100, 105, 110, 115, 120,
    130, 135, 137, 140, 150, 155, 160, 170, 180, 190, 200, 210, 220,  225,  230, 240, 250, 252, 253,
    257, 260, 265, 270, 275, 276, 277, 278, 280, 290, 300, 305, 310,  315,  320, 330, 335, 340, 350,
    352, 355, 358, 360, 370, 375, 380, 390, 400, 410, 420, 430, 440,  450,  455, 460, 470, 480, 490,
    500, 510, 520, 521, 522, 523, 524, 530, 535, 540, 550, 555, 560,  565,  570, 580, 590, 600, 605,
    610, 620, 625, 630, 635, 640, 645, 650, 660, 665, 670, 673, 677,  680,  685, 690, 695, 700, 710,
    713, 717, 720, 725, 730, 740, 750, 760, 770, 780, 790, 800, 810,  820,  830, 840, 850, 860, 870,
    880, 890, 900, 910, 920, 930, 940, 950, 960, 970, 980, 990, 1000, 1010, 1020};

// Repeats the top two bits in the low two so that 0 to 63 spans 0 to 255: 63 gives 252 | 3 = 255,
// and 32 gives 128 | 2 = 130.
BYTE widenSixBits(BYTE v) {
    return static_cast<BYTE>((v << 2) | (v >> 4));
}

} // namespace

std::size_t TAdditionalColorDataTag::ElementSize(WORD type) {
    switch (type) {
    case 1:
    case 2:
        return 1;
    case 3:
    case 6:
        return 2;
    case 4:
    case 5:
        return 4;
    default:
        return 0;
    }
}

void TAdditionalColorData::Add(WORD tag, WORD type, DWORD count, const void* data) {
    auto item = std::make_unique<TAdditionalColorDataTag>();
    item->Tag = tag;
    item->Type = type;
    item->Count = count;
    // An unsized type gives 0 bytes, so the tag keeps its Count with empty Data; type 3 with count
    // 5 takes 10 bytes.
    const std::size_t size = count * TAdditionalColorDataTag::ElementSize(type);
    if (data) {
        const auto* bytes = static_cast<const BYTE*>(data);
        item->Data.assign(bytes, bytes + size);
    } else {
        item->Data.assign(size, 0);
    }
    // Appended even when the identifier already exists; Find and FindTag return the first match,
    // so a later duplicate stays hidden from them.
    tags_.push_back(std::move(item));
}

BYTE* TAdditionalColorData::Find(WORD tag) {
    auto* found = const_cast<TAdditionalColorDataTag*>(FindTag(tag));
    // A tag with no bytes, from an unsized type or a zero count, reads as missing here but not in
    // FindTag.
    return found && !found->Data.empty() ? found->Data.data() : nullptr;
}

const TAdditionalColorDataTag* TAdditionalColorData::FindTag(WORD tag) const {
    for (const auto& item : tags_) {
        if (item->Tag == tag) {
            return item.get();
        }
    }
    return nullptr;
}

void TAdditionalColorData::Clear() {
    tags_.clear();
}

void TAdditionalColorData::AddFrom(const TAdditionalColorData& other) {
    // Counted first so that adding a list to itself copies each tag once.
    const int count = other.Count();
    for (int i = 0; i < count; ++i) {
        // Each tag is copied by value, bytes included, so the lists share nothing; tags already
        // here stay, which is why Assign clears first.
        tags_.push_back(std::make_unique<TAdditionalColorDataTag>(other.Item(i)));
    }
}

void TColorData::SetInfo(WORD value) {
    // Bit 15 always comes from the current Info, so this can neither set nor clear it: Info 0x0003
    // with value 0x8005 gives 0x0005.
    Info = static_cast<WORD>((Info & LegacyBit) | (value & 0x7FFF));
}

void TColorData::SetLegacyInfo(WORD value) {
    // Above 15, only the low four bits survive as the kind: 0x25 gives 0x4005 and 0x95 gives
    // 0xC005.
    if (value < 16) {
        Info = value;
    } else if (value < 128) {
        Info = static_cast<WORD>((value & KindMask) | UserBit);
    } else {
        Info = static_cast<WORD>((value & KindMask) | UserBit | LegacyBit);
    }
}

COLORREF TColorData::GetColorRef() const {
    return RGB(Rgb.rgbRed, Rgb.rgbGreen, Rgb.rgbBlue);
}

void TColorData::clearNamesAndTags() {
    FileName.reset();
    ColorName.reset();
    Info = static_cast<WORD>(Info & ~(ColorNameBit | FileNameBit));
    Additional.Clear();
}

void TColorData::Assign(const TColorData& source) {
    // Needed because clearNamesAndTags would wipe the source's own names and tags before they were
    // copied.
    if (&source == this) {
        return;
    }
    clearNamesAndTags();
    ExtraByte = source.ExtraByte;
    Info = source.Info;
    Page = source.Page;
    Number = source.Number;
    ExtraByte2 = source.ExtraByte2;
    ExtraWord1 = source.ExtraWord1;
    ExtraWord2 = source.ExtraWord2;
    ExtraWord3 = source.ExtraWord3;
    Rgb = source.Rgb;
    std::copy(std::begin(source.Components), std::end(source.Components), Components);
    ColorName = source.ColorName;
    FileName = source.FileName;
    // Info was copied whole, legacy bit included; its name bits are now recomputed from the names
    // actually copied, so they always match.
    Info = static_cast<WORD>((Info & ~(ColorNameBit | FileNameBit)) |
                             (ColorName ? ColorNameBit : 0) | (FileName ? FileNameBit : 0));
    Additional.AddFrom(source.Additional);
}

void TColorData::AssignUserColor(const TColorData& source) {
    Assign(source);
    SetInfo(GetInfo() | UserBit);
}

void TColorData::AssignPantoneColor2(const TColorData& source) {
    Assign(source);
    // The kind becomes 6: OR-ing 6 into a Pantone colour's kind 5 would give the undefined kind 7.
    SetInfo(static_cast<WORD>((GetInfo() & ~KindMask) | 6));
}

void TColorData::setColour(WORD info, WORD page, BYTE number, BYTE red, BYTE green, BYTE blue) {
    clearNamesAndTags();
    // Only the legacy bit of the old Info survives, so a former user colour passed through
    // SetNormal keeps no user flag.
    Info = static_cast<WORD>((Info & LegacyBit) | info);
    Page = page;
    Number = number;
    ExtraByte = 0;
    ExtraByte2 = 0;
    ExtraWord1 = 0;
    ExtraWord2 = 0;
    ExtraWord3 = 0;
    Rgb = RGBQUAD{blue, green, red, 0};
    Components[0] = red;
    Components[1] = green;
    Components[2] = blue;
    Components[3] = 999.0;
}

void TColorData::SetNormal(BYTE red, BYTE green, BYTE blue) {
    setColour(0, 0, 0, red, green, blue);
}

void TColorData::SetPrinterColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue) {
    setColour(0, page, number, red, green, blue);
}

void TColorData::SetPantone1000(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue) {
    setColour(1, page, number, red, green, blue);
}

void TColorData::SetPantoneTextile(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue) {
    setColour(2, page, number, red, green, blue);
}

void TColorData::SetCVStandardColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue) {
    setColour(3, page, number, red, green, blue);
}

void TColorData::SetCVTextileColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue) {
    setColour(4, page, number, red, green, blue);
}

void TColorData::SetPantoneColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue) {
    setColour(5, page, number, red, green, blue);
}

void TColorData::SetUserColor(WORD, WORD page, BYTE number, BYTE red, BYTE green, BYTE blue,
                              LPCWSTR fileName, LPCWSTR colorName, LPCWSTR, LPCWSTR) {
    setColour(UserBit, page, number, red, green, blue);
    if (fileName) {
        FileName = String(fileName);
        Info |= FileNameBit;
    }
    if (colorName) {
        ColorName = String(colorName);
        Info |= ColorNameBit;
    }
}

void TColorData::SetLegacyEntry(const BYTE* entry) {
    clearNamesAndTags();
    ExtraByte = 0;
    ExtraByte2 = 0;
    ExtraWord1 = 0;
    ExtraWord2 = 0;
    ExtraWord3 = 0;
    const BYTE kind = entry[0];
    if (kind > 2) {
        Info = 0;
        Page = 0;
        Number = 0;
    } else {
        Info = kind;
        Page = static_cast<WORD>(entry[4] | (entry[5] << 8));
        Number = entry[6];
        NormalizeKind();
    }
    // Bytes 1 to 3 are red, green and blue; RGBQUAD lists blue first, hence the reversed order.
    Rgb = RGBQUAD{widenSixBits(entry[3]), widenSixBits(entry[2]), widenSixBits(entry[1]), 0};
    Components[0] = Rgb.rgbRed;
    Components[1] = Rgb.rgbGreen;
    Components[2] = Rgb.rgbBlue;
    Components[3] = 999.0;
}

void TColorData::NormalizeKind() {
    // Adding 2 to Info turns kind 1 into 3 and kind 2 into 4 and leaves the flags alone. A kind-1
    // page is replaced by its table index plus 20 (11 becomes 20, 300 becomes 68) and is kept when
    // not listed; a kind-2 page gains 1000. Kinds 3 and above are untouched, so a second call
    // changes nothing.
    switch (Info & KindMask) {
    case 1: {
        Info = static_cast<WORD>(Info + 2);
        const auto* found = std::find(pantone1000Pages.begin(), pantone1000Pages.end(), Page);
        if (found != pantone1000Pages.end()) {
            Page = static_cast<WORD>(found - pantone1000Pages.begin() + 20);
        }
        break;
    }
    case 2:
        Info = static_cast<WORD>(Info + 2);
        Page = static_cast<WORD>(Page + 1000);
        break;
    default:
        break;
    }
}
