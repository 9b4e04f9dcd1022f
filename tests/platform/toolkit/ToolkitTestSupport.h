#pragma once
// Reading pixels back out of a toolkit record, and a record that frees itself.

// The Win32 surface comes first: the codec headers define TRUE and FALSE only when unset.
#include "platform/toolkit/Toolkit.h"

#include "platform/toolkit/ImageFixtures.h"

#include <cstring>
#include <vector>

namespace toolkit_support {

struct Record {
    _BITMAPHANDLE h{};
    ~Record() { FreeBitmap(&h); }
    pBITMAPHANDLE operator&() { return &h; }
    _BITMAPHANDLE* operator->() { return &h; }
};

// The raw value of pixel x of a row (table index, or 0xRRGGBB for direct colour).
inline std::uint32_t rowValue(const std::uint8_t* row, int bits, int x) {
    switch (bits) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return x % 2 ? row[x / 2] & 0xF : row[x / 2] >> 4;
    case 8:
        return row[x];
    case 16:
        return row[2 * x] | (row[2 * x + 1] << 8);
    default: {
        const int n = bits / 8;
        return row[n * x] | (row[n * x + 1] << 8) | (row[n * x + 2] << 16);
    }
    }
}

inline std::uint32_t valueAt(_BITMAPHANDLE& h, int x, int y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(h.BytesPerLine));
    GetBitmapRow(&h, row.data(), y, static_cast<DWORD>(row.size()));
    return rowValue(row.data(), h.BitsPerPixel, x);
}

inline fixtures::Colour colourAt(_BITMAPHANDLE& h, int x, int y) {
    const std::uint32_t v = valueAt(h, x, y);
    if (h.BitsPerPixel <= 8) {
        RGBQUAD table[256] = {};
        GetBitmapColors(&h, 0, 256, table);
        return {table[v].rgbRed, table[v].rgbGreen, table[v].rgbBlue};
    }
    if (h.BitsPerPixel == 16) {
        auto five = [](std::uint32_t f) {
            return static_cast<std::uint8_t>((f << 3) | (f >> 2));
        };
        return {five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31)};
    }
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

} // namespace toolkit_support
