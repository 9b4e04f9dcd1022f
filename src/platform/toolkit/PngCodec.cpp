/*
 * Decodes PNG data held in memory through libpng into a surface whose depth layoutOf chooses, and
 * reads size and resolution for FILEINFO. Bytes come from a Reader cursor through readBytes.
 * libpng errors, including reading past the end, longjmp through fail, so each libpng stage runs
 * in its own setjmp function. pngLoad sets the transforms, updates the info, allocates the surface
 * and reads every row straight into it.
 */
#include "platform/toolkit/Codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace platform::toolkit {

namespace {

struct Reader {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;
};

void readBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // A read past the end raises a libpng error that jumps out through fail to the active setjmp,
    // so truncated data is never partly copied.
    if (n > r->file.size() - r->at) {
        png_error(png, "file cut short");
    }
    std::memcpy(out, r->file.data() + r->at, n);
    r->at += n;
}

void quiet(png_structp, png_const_charp) {}

[[noreturn]] void fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// libpng reports errors by longjmp. The two stages below hold no object with a destructor, so
// the jump never skips one; everything with a destructor lives in the caller.
bool readHeader(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    return true;
}

bool updateInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_update_info(png, info);
    return true;
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

class Png {
public:
    explicit Png(std::span<const std::uint8_t> file) : reader_{file, 0} {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
        if (png_) {
            info_ = png_create_info_struct(png_);
            png_set_read_fn(png_, &reader_, readBytes);
            // CRC errors in critical chunks stay fatal. A bad ancillary chunk raises a warning,
            // which quiet drops, and is discarded.
            png_set_crc_action(png_, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
        }
    }
    // info_ is passed only if it was created.
    ~Png() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    bool header() { return png_ && info_ && readHeader(png_, info_); }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    Reader reader_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct Layout {
    int bpp = 0;
    bool grey = false;
};

// The depth each PNG kind is kept at: palettes keep their indices (2 bits widen to 8), grey
// becomes a table image, colour becomes blue-green-red with alpha in the fourth byte.
Layout layoutOf(int colourType, int bitDepth) {
    // For example, 2-bit palettes and 2-bit grey are unpacked to a byte per pixel, 16-bit grey is
    // stripped to 8, grey with alpha loses the alpha, and colour with alpha becomes 32 bits.
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
        return {bitDepth == 2 ? 8 : bitDepth, false};
    case PNG_COLOR_TYPE_GRAY:
        return {bitDepth == 1 || bitDepth == 4 ? bitDepth : 8, true};
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return {8, true};
    case PNG_COLOR_TYPE_RGB:
        return {24, false};
    default:
        return {32, false};
    }
}

LONG resolution(png_structp png, png_infop info, bool x) {
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    // Only pHYs in pixels per metre counts, so 3780 per metre gives 96 dpi. Any other unit, or no
    // chunk, gives 0.
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        return dotsPerInch(static_cast<double>(x ? rx : ry));
    }
    return 0;
}

} // namespace

int pngInfo(std::span<const std::uint8_t> file, FILEINFO& info) {
    Png png(file);
    if (!png.header()) {
        return ERROR_FILE_FORMAT;
    }
    const int channels = png_get_channels(png.png(), png.info());
    const int bitDepth = png_get_bit_depth(png.png(), png.info());
    info.Format = FILE_PNG;
    info.Width = static_cast<LONG>(png_get_image_width(png.png(), png.info()));
    info.Height = static_cast<LONG>(png_get_image_height(png.png(), png.info()));
    // This is the file's own depth, for example 64 for 16-bit RGBA, which can differ from the
    // depth pngLoad produces.
    info.BitsPerPixel = channels * bitDepth;
    info.XResolution = resolution(png.png(), png.info(), true);
    info.YResolution = resolution(png.png(), png.info(), false);
    return info.Width > 0 && info.Height > 0 ? SUCCESS : ERROR_FILE_FORMAT;
}

int pngLoad(std::span<const std::uint8_t> file, Decoded& out) {
    Png png(file);
    if (!png.header()) {
        return ERROR_FILE_FORMAT;
    }
    png_structp p = png.png();
    png_infop i = png.info();
    const long long width = png_get_image_width(p, i);
    const long long height = png_get_image_height(p, i);
    const int colourType = png_get_color_type(p, i);
    const int bitDepth = png_get_bit_depth(p, i);
    if (!sizeAllowed(width, height)) {
        return ERROR_TOO_LARGE;
    }
    // zlib expands at most about 1032 to 1: a file too small to hold the image is damaged.
    const long long raw = (static_cast<long long>(png_get_rowbytes(p, i)) + 1) * height;
    // For 10000 by 10000 RGB at 8 bits, raw is 30001 * 10000 = 300010000, so a file under about
    // 272733 bytes is refused before any surface is allocated.
    if (raw > static_cast<long long>(file.size()) * 1100 + 4096) {
        return ERROR_FILE_READ;
    }
    const Layout layout = layoutOf(colourType, bitDepth);
    png_set_strip_16(p);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_strip_alpha(p);
    }
    if (bitDepth == 2) {
        png_set_packing(p);
    }
    if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
        png_set_bgr(p);
    }
    // Interlace handling lets png_read_image run every pass into the same rows.
    png_set_interlace_handling(p);
    if (!updateInfo(p, i)) {
        return ERROR_FILE_FORMAT;
    }
    auto s =
        gdi::Surface::create(static_cast<int>(width), static_cast<int>(height), layout.bpp, true);
    // The row length after the transforms must fit the surface stride, or rows would be written
    // past their end.
    if (!s || png_get_rowbytes(p, i) > s->stride()) {
        return s ? ERROR_FILE_FORMAT : ERROR_NO_MEMORY;
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        // A palette image without PLTE is refused. Entries beyond the surface's table size are
        // dropped.
        if (png_get_PLTE(p, i, &entries, &count) == 0) {
            return ERROR_FILE_FORMAT;
        }
        for (int k = 0; k < count && k < static_cast<int>(s->table().size()); ++k) {
            s->table()[k] = RGBQUAD{entries[k].blue, entries[k].green, entries[k].red, 0};
        }
    } else if (layout.grey) {
        // Grey values are stored at the file's depth (2 bits unpacked to bytes).
        const int levels = 1 << std::min(bitDepth, 8);
        for (int k = 0; k < levels && k < static_cast<int>(s->table().size()); ++k) {
            // Spreads the levels over 0..255: 4-bit gives 0, 17, ..., 255, and 2-bit gives 0, 85,
            // 170, 255. 16-bit input has already been stripped, and min caps it at 256 levels.
            const BYTE v = static_cast<BYTE>(k * 255 / (levels - 1));
            s->table()[k] = RGBQUAD{v, v, v, 0};
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Row pointers aim straight into the surface, so libpng writes decoded pixels in place.
        rows[y] = s->row(y);
    }
    if (!readRows(p, rows.data())) {
        return ERROR_FILE_READ;
    }
    out.surface = std::move(s);
    out.xResolution = resolution(p, i, true);
    out.yResolution = resolution(p, i, false);
    return SUCCESS;
}

} // namespace platform::toolkit
