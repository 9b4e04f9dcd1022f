#pragma once
// A surface: the pixels of a DIB section or a monochrome bitmap, with its colour table. Pixel
// values are raw: table indices for 1, 4 and 8 bits, 5-5-5 (or 5-6-5) words for 16, 0xRRGGBB for
// 24 and 32.

#include "platform/gdi/BlockPool.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gdi {

struct Rgb {
    BYTE r = 0;
    BYTE g = 0;
    BYTE b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline Rgb rgbOf(COLORREF c) {
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}
inline COLORREF colorOf(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

class Surface {
public:
    // Null when the size is refused (non-positive, or too large to address). The pixels start
    // zeroed unless `cleared` is false (for callers that write every byte at once).
    static std::shared_ptr<Surface> create(int width, int height, int bpp, bool topDown,
                                           bool is565 = false, bool monoDdb = false,
                                           bool cleared = true);
    // A copy with pixels of its own; throws std::bad_alloc when they cannot be had.
    Surface(const Surface& other);
    Surface& operator=(const Surface&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int bpp() const { return bpp_; }
    std::size_t stride() const { return stride_; }
    bool topDown() const { return topDown_; }
    bool is565() const { return is565_; }
    bool monoDdb() const { return monoDdb_; }
    bool paletted() const { return bpp_ <= 8; }
    std::uint32_t valueMask() const { return bpp_ == 32 ? 0xFFFFFFFFu : (1u << bpp_) - 1; }

    // Memory in stored order (bottom row first for bottom-up surfaces).
    std::uint8_t* bits() { return bits_.get(); }
    std::size_t byteSize() const { return byteSize_; }
    // The row of visual line y (0 is the top).
    std::uint8_t* row(int y) {
        return bits_.get() + stride_ * static_cast<std::size_t>(topDown_ ? y : height_ - 1 - y);
    }
    const std::uint8_t* row(int y) const { return const_cast<Surface*>(this)->row(y); }

    std::uint32_t get(int x, int y) const { return readPixel(row(y), x, bpp_); }
    void set(int x, int y, std::uint32_t v) { writePixel(row(y), x, bpp_, v); }

    std::vector<RGBQUAD>& table() { return table_; }
    const std::vector<RGBQUAD>& table() const { return table_; }
    bool sameTable(const Surface& other) const;

    // The colour a raw value stands for.
    Rgb colour(std::uint32_t v) const;
    // The value a colour is stored as on a surface without a table (16 bits truncate).
    std::uint32_t packRgb(Rgb c) const;

    // Table-changing calls bump this so cached colour maps notice.
    unsigned tableVersion() const { return tableVersion_; }
    void tableChanged() { ++tableVersion_; }

    static std::uint32_t readPixel(const std::uint8_t* row, int x, int bpp) {
        switch (bpp) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
        case 8:
            return row[x];
        case 16:
            return row[2 * x] | (row[2 * x + 1] << 8);
        case 24: {
            const std::uint8_t* p = row + 3 * x;
            return p[0] | (p[1] << 8) | (p[2] << 16);
        }
        default: {
            const std::uint8_t* p = row + 4 * x;
            return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        }
        }
    }
    static void writePixel(std::uint8_t* row, int x, int bpp, std::uint32_t v) {
        switch (bpp) {
        case 1: {
            const int shift = 7 - (x & 7);
            row[x >> 3] =
                static_cast<std::uint8_t>((row[x >> 3] & ~(1 << shift)) | ((v & 1) << shift));
            break;
        }
        case 4:
            if (x & 1) {
                row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (v & 0xF));
            } else {
                row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((v & 0xF) << 4));
            }
            break;
        case 8:
            row[x] = static_cast<std::uint8_t>(v);
            break;
        case 16:
            row[2 * x] = static_cast<std::uint8_t>(v);
            row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
        case 24:
            row[3 * x] = static_cast<std::uint8_t>(v);
            row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
            break;
        default:
            row[4 * x] = static_cast<std::uint8_t>(v);
            row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            row[4 * x + 2] = static_cast<std::uint8_t>(v >> 16);
            row[4 * x + 3] = static_cast<std::uint8_t>(v >> 24);
            break;
        }
    }

private:
    Surface() = default;

    int width_ = 0;
    int height_ = 0;
    int bpp_ = 0;
    std::size_t stride_ = 0;
    bool topDown_ = true;
    bool is565_ = false;
    bool monoDdb_ = false;
    unsigned tableVersion_ = 0;
    struct FreeBits {
        std::size_t bytes;
        void operator()(std::uint8_t* p) const { releaseBlock(p, bytes); }
    };
    std::unique_ptr<std::uint8_t[], FreeBits> bits_;
    std::size_t byteSize_ = 0;
    std::vector<RGBQUAD> table_;
};

} // namespace platform::gdi
