#pragma once
// Colour records of the library (`TColorData` with its tagged extra data), their three stored
// layouts, and the RGB/HLS arithmetic the pickers share. Files are caller-owned handles; records
// are read and written at their current position.

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Text.h"
#include "platform/kernel/WinTypes.h"

#include <memory>
#include <optional>
#include <vector>

// One tagged piece of extra data. Types 1 to 6 have an element size; any other type (65535 from
// the old renumbering included) has none, so such a tag keeps its `Count` but holds no data, and
// a reader takes no bytes for it.
class TAdditionalColorDataTag {
public:
    WORD Tag = 0;
    WORD Type = 0;
    DWORD Count = 0;
    std::vector<BYTE> Data;

    // Bytes per element of a type, 0 for types without a size.
    static std::size_t ElementSize(WORD type);
};

class TAdditionalColorData {
public:
    // Copies count x element size bytes from data (zeros when data is null) into a new last tag.
    void Add(WORD tag, WORD type, DWORD count, const void* data);
    // Data of the first tag with that identifier; null when there is none or it holds no bytes.
    BYTE* Find(WORD tag);
    const TAdditionalColorDataTag* FindTag(WORD tag) const;
    void Clear();
    void AddFrom(const TAdditionalColorData& other);
    int Count() const { return static_cast<int>(tags_.size()); }
    const TAdditionalColorDataTag& Item(int index) const { return *tags_[index]; }

private:
    std::vector<std::unique_ptr<TAdditionalColorDataTag>> tags_;
};

class TColorData {
public:
    // Info: bits 0-3 the colour-book kind, then the flags below.
    static constexpr WORD KindMask = 0x000F;
    static constexpr WORD ColorNameBit = 0x1000;
    static constexpr WORD FileNameBit = 0x2000;
    static constexpr WORD UserBit = 0x4000;
    static constexpr WORD LegacyBit = 0x8000;

    // Tag 101 holds a kind-6 colour's Pantone name as ANSI text with its terminating zero.
    static constexpr WORD PantoneNameTag = 101;

    BYTE ExtraByte = 0;
    WORD Info = 0;
    WORD Page = 0;
    BYTE Number = 0;
    BYTE ExtraByte2 = 0;
    SHORT ExtraWord1 = 0;
    SHORT ExtraWord2 = 0;
    SHORT ExtraWord3 = 0;
    RGBQUAD Rgb{};
    // 999.0 means not set.
    double Components[4] = {999.0, 999.0, 999.0, 999.0};
    std::optional<String> FileName;
    std::optional<String> ColorName;
    TAdditionalColorData Additional;

    TColorData() = default;
    TColorData(const TColorData&) = delete;
    TColorData& operator=(const TColorData&) = delete;

    WORD GetInfo() const { return Info; }
    // Keeps the legacy flag (bit 15).
    void SetInfo(WORD value);
    // Decodes the 8-bit legacy form: below 16 the kind, up to 127 the kind of a user colour,
    // 128 and above the kind with the user and legacy flags.
    void SetLegacyInfo(WORD value);
    COLORREF GetColorRef() const;

    // Deep copy: names into new strings, tags copied. Assigning a record to itself changes nothing.
    void Assign(const TColorData& source);
    // The copy carries the user flag.
    void AssignUserColor(const TColorData& source);
    // The copy is a kind-6 colour (its Pantone name in tag 101).
    void AssignPantoneColor2(const TColorData& source);

    void SetNormal(BYTE red, BYTE green, BYTE blue);
    void SetPrinterColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue);
    void SetPantone1000(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue);
    void SetPantoneTextile(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue);
    void SetCVStandardColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue);
    void SetCVTextileColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue);
    void SetPantoneColor(WORD page, BYTE number, BYTE red, BYTE green, BYTE blue);
    // The first value and the last two strings are accepted for callers' sake and ignored.
    void SetUserColor(WORD ignored, WORD page, BYTE number, BYTE red, BYTE green, BYTE blue,
                      LPCWSTR fileName, LPCWSTR colorName, LPCWSTR ignored2, LPCWSTR ignored3);

    // One 8-byte entry of a legacy palette: kind, three 6-bit channels, page, number, unused.
    void SetLegacyEntry(const BYTE* entry);
    // Stored kinds 1 and 2 are the suite's own books now (kinds 3 and 4, renumbered pages).
    void NormalizeKind();

    // Versions: negative reads nothing, 0 and 1 the legacy layouts, 2 and above the current one.
    // False when the file ended inside the record; what was read by then is kept.
    bool ReadFromFile(HANDLE file, int version);
    // Versions up to 1 write the legacy layout, 2 and above the current one. False when a write
    // failed.
    bool WriteToFile(HANDLE file, int version) const;
    // An absent block (no marker) is not an error; false only when a block was cut short.
    bool ReadAdditionalData(HANDLE file);
    bool WriteAdditionalData(HANDLE file) const;

private:
    void clearNamesAndTags();
    void setColour(WORD info, WORD page, BYTE number, BYTE red, BYTE green, BYTE blue);
};

void HLSToRGB(double hue, double lightness, double saturation, BYTE& red, BYTE& green, BYTE& blue);
double HLSValue(double hue, double m2, double m1);
// Hue in degrees, 999.0 when undefined (greys); lightness and saturation from 0 to 1.
void RGBToHLS(BYTE red, BYTE green, BYTE blue, double& hue, double& lightness, double& saturation);
double Max3(double a, double b, double c);
double Min3(double a, double b, double c);
COLORREF RGBToColorRef(int red, int green, int blue);
COLORREF HLSToColorRef(double hue, double lightness, double saturation);
// The RGBQUAD word: blue in the low byte.
DWORD HLSToRGBQuad(double hue, double lightness, double saturation);
void RGBQuadToHLS(DWORD word, double& hue, double& lightness, double& saturation);
