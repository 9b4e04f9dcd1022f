/*
 * Creates and copies Surface objects and converts between raw pixel values and RGB. create checks
 * the size and depth, works out a row stride padded to four bytes, and takes the pixel block from
 * allocateBlock. The block is owned by a unique_ptr whose deleter hands it back to releaseBlock
 * with its byte count. Paletted surfaces start with a black table of 2^bpp entries, with white at
 * index 1 for 1 bpp. The copy constructor duplicates the pixels and the table and throws bad_alloc
 * when no block can be had.
 */
#include "platform/gdi/Surface.h"

#include <cstring>
#include <new>

namespace platform::gdi {

namespace {
// Keeps every byte offset and every pixel coordinate well inside int and size_t arithmetic.
constexpr long long maxSurfaceBytes = 1ll << 31;
// 2^20 pixels per side, so a 32-bit row is at most 2^22 bytes.
constexpr int maxSide = 1 << 20;
} // namespace

std::shared_ptr<Surface> Surface::create(int width, int height, int bpp, bool topDown, bool is565,
                                         bool monoDdb, bool cleared) {
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) {
        return nullptr;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return nullptr;
    }
    // The bits of a row are rounded up to a multiple of 32: a 10-pixel row takes 4 bytes at 1 bpp
    // and 32 bytes at 24 bpp.
    const long long stride = ((static_cast<long long>(width) * bpp + 31) / 32) * 4;
    // The product is taken in long long, where even 2^22 × 2^20 fits, before it is compared with
    // the limit.
    if (stride * height > maxSurfaceBytes) {
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(stride * height);
    std::uint8_t* bits = allocateBlock(bytes, cleared);
    if (!bits) {
        return nullptr;
    }
    std::shared_ptr<Surface> s(new Surface);
    s->bits_ = {bits, FreeBits{bytes}};
    s->byteSize_ = bytes;
    s->width_ = width;
    s->height_ = height;
    s->bpp_ = bpp;
    s->stride_ = static_cast<std::size_t>(stride);
    s->topDown_ = topDown;
    // The 5-6-5 layout is kept only at 16 bpp and the monochrome flag only at 1 bpp.
    s->is565_ = bpp == 16 && is565;
    s->monoDdb_ = monoDdb && bpp == 1;
    if (bpp <= 8) {
        s->table_.assign(std::size_t{1} << bpp, RGBQUAD{0, 0, 0, 0});
        if (bpp == 1) {
            s->table_[1] = RGBQUAD{255, 255, 255, 0};
        }
    }
    return s;
}

Surface::Surface(const Surface& other)
    : width_(other.width_), height_(other.height_), bpp_(other.bpp_), stride_(other.stride_),
      topDown_(other.topDown_), is565_(other.is565_), monoDdb_(other.monoDdb_),
      tableVersion_(other.tableVersion_),
      bits_(allocateBlock(other.byteSize_, false), FreeBits{other.byteSize_}),
      byteSize_(other.byteSize_), table_(other.table_) {
    // A failed allocation throws here, before memcpy could read or write through a null pointer.
    if (!bits_) {
        throw std::bad_alloc();
    }
    std::memcpy(bits_.get(), other.bits_.get(), byteSize_);
}

bool Surface::sameTable(const Surface& other) const {
    if (table_.size() != other.table_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < table_.size(); ++i) {
        const RGBQUAD& a = table_[i];
        const RGBQUAD& b = other.table_[i];
        // rgbReserved is left out of the comparison.
        if (a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue) {
            return false;
        }
    }
    return true;
}

Rgb Surface::colour(std::uint32_t v) const {
    switch (bpp_) {
    case 1:
    case 4:
    case 8: {
        // Masking keeps the index inside the 2^bpp-entry table for any v.
        const RGBQUAD& q = table_[v & valueMask()];
        return {q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
    case 16: {
        if (is565_) {
            // Five- and six-bit fields are widened by repeating their top bits, so 31 becomes 255
            // and 16 becomes 132.
            const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            return {static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 2) | (g >> 4)),
                    static_cast<BYTE>((b << 3) | (b >> 2))};
        }
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return {static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 3) | (g >> 2)),
                static_cast<BYTE>((b << 3) | (b >> 2))};
    }
    default:
        // 24- and 32-bit values are 0xRRGGBB, and anything above bit 23 is ignored.
        return {static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
    }
}

std::uint32_t Surface::packRgb(Rgb c) const {
    if (bpp_ == 16) {
        if (is565_) {
            // The low bits of each channel are dropped, so 255 packs to 31 in a five-bit field.
            return ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
        }
        return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
    }
    return (static_cast<std::uint32_t>(c.r) << 16) | (c.g << 8) | c.b;
}

} // namespace platform::gdi
