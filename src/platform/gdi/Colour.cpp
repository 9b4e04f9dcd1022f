/*
 * Turns GDI colour words into RGB, and RGB into pixel values for a surface. resolveColour reads
 * palette-index words through the selected palette or a fixed 20-entry default, and nearestIndex
 * searches a surface's colour table by squared distance. exactValue, blitValue and penValue pack
 * RGB directly on surfaces without a table and pick a table index on surfaces with one.
 */
#include "platform/gdi/Colour.h"

namespace platform::gdi {

const std::array<PALETTEENTRY, 20>& defaultPalette() {
    static const std::array<PALETTEENTRY, 20> entries = {{
        {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
        {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
        {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
        {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
        {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
    }};
    return entries;
}

Rgb resolveColour(const DcState& state, COLORREF colour) {
    // Bit 24 marks a palette-index word, and its low 16 bits are the index: 0x01000005 names entry
    // 5.
    if ((colour >> 24) & 1) {
        const unsigned index = colour & 0xFFFF;
        const PALETTEENTRY* entry = nullptr;
        // A stock palette reads the built-in table. An index past a selected palette's end falls
        // back to entry 0, and an empty selected palette gives a default Rgb.
        if (state.palette && !state.palette->stock) {
            if (index < state.palette->entries.size()) {
                entry = &state.palette->entries[index];
            } else if (!state.palette->entries.empty()) {
                entry = &state.palette->entries[0];
            }
        } else {
            entry = &defaultPalette()[index < 20 ? index : 0];
        }
        return entry ? Rgb{entry->peRed, entry->peGreen, entry->peBlue} : Rgb{};
    }
    return rgbOf(colour & 0xFFFFFF);
}

std::uint32_t nearestIndex(const Surface& s, Rgb c) {
    std::uint32_t best = 0;
    // Starts above the largest possible distance, 3 * 255 * 255 = 195075, so an empty table
    // returns 0.
    int bestDistance = 1 << 30;
    const auto& table = s.table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int dr = table[i].rgbRed - c.r;
        const int dg = table[i].rgbGreen - c.g;
        const int db = table[i].rgbBlue - c.b;
        const int d = dr * dr + dg * dg + db * db;
        // Strict less-than keeps the first of several equal entries. A zero distance cannot be
        // beaten, so the scan stops there.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint32_t>(i);
            if (d == 0) {
                break;
            }
        }
    }
    return best;
}

std::uint32_t exactValue(const Surface& s, Rgb c) {
    return s.paletted() ? nearestIndex(s, c) : s.packRgb(c);
}

std::uint32_t blitValue(const Surface& s, Rgb c) {
    if (!s.paletted()) {
        return s.packRgb(c);
    }
    // Clears the low three bits and adds 4, so 255 becomes 252 and 13 becomes 12.
    const auto bucket = [](BYTE v) {
        return static_cast<BYTE>((v & ~7) + 4);
    };
    return nearestIndex(s, Rgb{bucket(c.r), bucket(c.g), bucket(c.b)});
}

std::uint32_t penValue(const DcState& state, const Surface& s, COLORREF colour) {
    const Rgb c = resolveColour(state, colour);
    if (s.bpp() != 1) {
        return exactValue(s, c);
    }
    // A colour equal to either of the two table entries takes that entry. Otherwise the background
    // colour decides: if the background's nearest index is 1, every other colour gets 0.
    for (std::uint32_t i = 0; i < 2; ++i) {
        const RGBQUAD& q = s.table()[i];
        if (Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue} == c) {
            return i;
        }
    }
    const Rgb bk = resolveColour(state, state.bkColour);
    const std::uint32_t bkIndex = nearestIndex(s, bk);
    return c == bk ? bkIndex : 1 - bkIndex;
}

} // namespace platform::gdi
