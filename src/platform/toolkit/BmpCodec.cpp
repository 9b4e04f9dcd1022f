/*
 * Reads Windows and OS/2 BMP files held in a block of bytes. parse checks the file header and the
 * info header, picks out the size, depth, compression, masks and where the colour table and pixels
 * start, and rejects depths and compressions that cannot be decoded. bmpInfo turns the parsed
 * header into a FILEINFO without touching pixels. bmpLoad builds a surface from it: rows whose
 * layout matches a surface format are copied as they are, other bit-field layouts are converted to
 * 32-bit blue, green, red through field and extract, and RLE streams go to decodeRle. Its rowOf
 * mapping decides whether stored rows land flipped.
 */
#include "platform/toolkit/Codecs.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace platform::toolkit {

namespace {

// Little-endian reads; the caller keeps the two or four bytes inside the block.
std::uint32_t u16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The compression codes as stored in the info header.
constexpr DWORD rgb = 0;
constexpr DWORD rle8 = 1;
constexpr DWORD rle4 = 2;
constexpr DWORD bitfields = 3;

struct Header {
    bool os2 = false;
    long long width = 0;
    long long height = 0;
    bool topDown = false;
    int bpp = 0;
    DWORD compression = rgb;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t tableOffset = 0;
    int tableEntries = 0;
    // Colour table entries are 4 bytes for info headers and 3 for the 12-byte core header.
    int entrySize = 4;
    std::size_t pixelOffset = 0;
    LONG xDpi = 0;
    LONG yDpi = 0;
};

// Fills h and returns SUCCESS or ERROR_FILE_FORMAT. 26 bytes is the smallest file holding the
// 14-byte file header and a 12-byte core header.
int parse(std::span<const std::uint8_t> f, Header& h) {
    if (f.size() < 26 || f[0] != 'B' || f[1] != 'M') {
        return ERROR_FILE_FORMAT;
    }
    const std::uint32_t headerSize = u32(&f[14]);
    // Bounding headerSize by what follows the file header keeps every fixed read through p below
    // inside the block, since each read is guarded by a larger headerSize.
    if (headerSize < 12 || headerSize > f.size() - 14) {
        return ERROR_FILE_FORMAT;
    }
    h.pixelOffset = u32(&f[10]);
    const std::uint8_t* p = &f[14];
    std::uint32_t used = 0;
    // The 12-byte core header has 16-bit width and height and no sign for direction, so it is
    // always bottom-up.
    if (headerSize == 12) {
        h.os2 = true;
        h.width = u16(p + 4);
        h.height = u16(p + 6);
        h.bpp = static_cast<int>(u16(p + 10));
        h.entrySize = 3;
    } else if (headerSize >= 16) {
        // Sizes under 40 and exactly 64 are treated as OS/2 headers; they are reported as
        // FILE_BMP_OS2 and never read bit-field masks.
        h.os2 = headerSize < 40 || headerSize == 64;
        h.width = static_cast<std::int32_t>(u32(p + 4));
        const auto height = static_cast<std::int32_t>(u32(p + 8));
        h.topDown = height < 0;
        // Width is read signed, so a negative width stays negative and is rejected at the end.
        h.height = height < 0 ? -static_cast<long long>(height) : height;
        h.bpp = static_cast<int>(u16(p + 14));
        if (headerSize >= 20) {
            h.compression = u32(p + 16);
        }
        if (headerSize >= 32) {
            h.xDpi = dotsPerInch(static_cast<std::int32_t>(u32(p + 24)));
            h.yDpi = dotsPerInch(static_cast<std::int32_t>(u32(p + 28)));
        }
        if (headerSize >= 36) {
            used = u32(p + 32);
        }
        if (h.compression == bitfields && !h.os2) {
            // Masks sit at offset 40 of the info header: after a 40-byte header (bytes 54 to 65 of
            // the file), or inside a header of 52 bytes or more at the same place.
            const std::size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
            if (f.size() < at + 12) {
                return ERROR_FILE_FORMAT;
            }
            for (int i = 0; i < 3; ++i) {
                h.masks[i] = u32(&f[at + 4 * i]);
            }
        }
    } else {
        return ERROR_FILE_FORMAT;
    }
    h.tableOffset = 14 + headerSize;
    // After a 40-byte header the three masks come before the colour table, pushing it 12 bytes on.
    if (h.compression == bitfields && headerSize == 40) {
        h.tableOffset += 12;
    }
    if (h.bpp <= 8) {
        // A used-colours count of 0, or one above 2^bpp, means a full table: 8 bpp gives 256
        // entries, 8 bpp with 16 used gives 16.
        const std::uint32_t limit = 1u << (h.bpp > 0 ? h.bpp : 1);
        h.tableEntries = static_cast<int>(used == 0 || used > limit ? limit : used);
    }
    const bool depthOk =
        h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32;
    // RLE is accepted only bottom-up and at its own depth; bit fields only at 16 or 32 bits.
    const bool compressionOk = h.compression == rgb ||
                               (h.compression == rle8 && h.bpp == 8 && !h.topDown) ||
                               (h.compression == rle4 && h.bpp == 4 && !h.topDown) ||
                               (h.compression == bitfields && (h.bpp == 16 || h.bpp == 32));
    if (!depthOk || !compressionOk || h.width <= 0 || h.height <= 0 || h.pixelOffset > f.size()) {
        return ERROR_FILE_FORMAT;
    }
    return SUCCESS;
}

// Position of a mask's lowest bit and its width, for scaling a field to 8 bits.
struct Field {
    int shift = 0;
    int bits = 0;
};
// Counts the zeros below the mask and then its run of ones: 0x07E0 gives shift 5, bits 6.
Field field(std::uint32_t mask) {
    Field f;
    if (!mask) {
        return f;
    }
    while (!(mask & 1)) {
        mask >>= 1;
        ++f.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++f.bits;
    }
    return f;
}
// Fields wider than 8 bits keep their top 8; narrower ones are stretched so the largest value
// becomes 255, e.g. a 5-bit 16 gives 16 * 255 / 31 = 131. Capping at 31 keeps the shift below 32.
BYTE extract(std::uint32_t v, Field f) {
    if (f.bits == 0) {
        return 0;
    }
    const std::uint32_t x = (v >> f.shift) & ((1u << std::min(f.bits, 31)) - 1);
    return f.bits >= 8 ? static_cast<BYTE>(x >> (f.bits - 8))
                       : static_cast<BYTE>(x * 255 / ((1u << f.bits) - 1));
}

// RLE4/RLE8: runs and escapes from the bottom row up; what the file leaves out stays index 0.
bool decodeRle(std::span<const std::uint8_t> f, const Header& h, gdi::Surface& s,
               const std::function<int(int)>& rowOf) {
    // x and y count in stored rows from the start of the stream; put drops pixels outside the
    // surface but still moves x, so the rest of a run stays aligned.
    std::size_t at = h.pixelOffset;
    const int bpp = h.bpp;
    long long x = 0, y = 0;
    auto put = [&](std::uint32_t v) {
        if (x < s.width() && y < s.height()) {
            gdi::Surface::writePixel(s.row(rowOf(static_cast<int>(y))), static_cast<int>(x), bpp,
                                     v);
        }
        ++x;
    };
    while (at + 1 < f.size()) {
        // A pair with a nonzero count is a run; in RLE4 the value holds two indexes used in turn,
        // so count 5, value 0x3A gives 3, A, 3, A, 3.
        const int count = f[at], value = f[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                put(bpp == 8 ? value : ((i & 1) ? value & 0xF : value >> 4));
            }
            continue;
        }
        // Escapes: 0 ends the row, 1 ends the image, 2 moves right and up by the next two bytes,
        // anything else starts an absolute run of that many pixels.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (at + 1 >= f.size()) {
                return false;
            }
            x += f[at];
            y += f[at + 1];
            at += 2;
        } else {
            // RLE4 packs two pixels per byte, rounded up: 5 pixels take 3 bytes, and the step
            // below pads that to 4 because absolute runs end on a 16-bit boundary.
            const std::size_t bytes = bpp == 8 ? value : (value + 1) / 2;
            if (bytes > f.size() - at) {
                return false;
            }
            for (int i = 0; i < value; ++i) {
                put(bpp == 8 ? f[at + i] : ((i & 1) ? f[at + i / 2] & 0xF : f[at + i / 2] >> 4));
            }
            at += (bytes + 1) & ~std::size_t{1};
        }
        // Once past the last row nothing more can be drawn, so the image is complete.
        if (y >= s.height()) {
            return true;
        }
    }
    // A stream cut short before its end marker is damaged.
    return false;
}

} // namespace

int bmpInfo(std::span<const std::uint8_t> file, FILEINFO& info) {
    Header h;
    const int result = parse(file, h);
    if (result != SUCCESS) {
        return result;
    }
    info.Format = h.os2 ? FILE_BMP_OS2 : FILE_BMP;
    // Sizes are clamped to fit a LONG.
    info.Width = static_cast<LONG>(std::min<long long>(h.width, INT32_MAX));
    info.Height = static_cast<LONG>(std::min<long long>(h.height, INT32_MAX));
    info.BitsPerPixel = h.bpp;
    info.XResolution = h.xDpi;
    info.YResolution = h.yDpi;
    info.ViewPerspective = h.topDown ? TOP_LEFT : BOTTOM_LEFT;
    info.Compression = static_cast<LONG>(h.compression);
    return SUCCESS;
}

// topLeft asks for the top row first; otherwise the file's row order is kept and reported in
// out.bottomUp.
int bmpLoad(std::span<const std::uint8_t> f, Decoded& out, bool topLeft) {
    Header h;
    int result = parse(f, h);
    if (result != SUCCESS) {
        return result;
    }
    // Checked before the sizes are cast to int and before any memory is taken.
    if (!sizeAllowed(h.width, h.height)) {
        return ERROR_TOO_LARGE;
    }
    const auto width = static_cast<int>(h.width);
    const auto height = static_cast<int>(h.height);
    // File rows are padded to 4 bytes: width 3 at 24 bpp is 72 bits, (72 + 31) / 32 * 4 = 12
    // bytes.
    const std::size_t fileStride = (static_cast<std::size_t>(width) * h.bpp + 31) / 32 * 4;
    const bool rle = h.compression == rle8 || h.compression == rle4;
    // Every uncompressed row must lie in the file, so the row loop reads without further checks;
    // decodeRle checks as it goes.
    if (!rle && (h.pixelOffset > f.size() ||
                 fileStride * static_cast<std::size_t>(height) > f.size() - h.pixelOffset)) {
        return ERROR_FILE_READ;
    }
    if (h.tableEntries * static_cast<std::size_t>(h.entrySize) > f.size() - h.tableOffset) {
        return ERROR_FILE_FORMAT;
    }
    // 16 bits keep their own surface when the fields are 5-5-5 or 5-6-5; anything else (and
    // 32-bit fields in another order) becomes plain 32-bit blue, green, red.
    std::uint32_t masks[3] = {h.masks[0], h.masks[1], h.masks[2]};
    // Without bit fields, 16 bits defaults to 5-5-5 and the other depths to 8-8-8.
    if (h.compression != bitfields) {
        if (h.bpp == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        }
    }
    const bool is555 = masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    const bool is565 = masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
    const bool plain32 = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    const bool direct =
        h.bpp == 24 || (h.bpp == 16 && (is555 || is565)) || (h.bpp == 32 && plain32);
    // 16-bit data with other masks becomes a 32-bit surface; 32-bit data with other masks stays 32
    // bits and is rewritten below.
    const int depth = h.bpp == 16 && !direct ? 32 : h.bpp;
    auto s = gdi::Surface::create(width, height, depth, true, is565);
    if (!s) {
        return ERROR_NO_MEMORY;
    }
    // File entries are stored blue, green, red, matching RGBQUAD order, so they are copied
    // directly with the fourth byte cleared.
    for (int i = 0; i < h.tableEntries; ++i) {
        const std::uint8_t* e = &f[h.tableOffset + static_cast<std::size_t>(i) * h.entrySize];
        s->table()[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    // Stored row i is visual row i from the top for top-down files, from the bottom otherwise.
    const bool flip = !h.topDown && topLeft;
    // With height 100 and flip set, stored row 0 lands on surface row 99.
    auto rowOf = [&](int i) {
        return flip ? height - 1 - i : i;
    };
    if (rle) {
        if (!decodeRle(f, h, *s, rowOf)) {
            return ERROR_FILE_READ;
        }
    } else {
        const Field fields[3] = {field(masks[0]), field(masks[1]), field(masks[2])};
        for (int i = 0; i < height; ++i) {
            const std::uint8_t* in = &f[h.pixelOffset + fileStride * static_cast<std::size_t>(i)];
            std::uint8_t* row = s->row(rowOf(i));
            if (direct || h.bpp <= 8) {
                std::memcpy(row, in, std::min(fileStride, s->stride()));
                continue;
            }
            // Each pixel becomes blue, green, red and a zero byte.
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = h.bpp == 16 ? u16(in + 2 * x) : u32(in + 4 * x);
                row[4 * x] = extract(v, fields[2]);
                row[4 * x + 1] = extract(v, fields[1]);
                row[4 * x + 2] = extract(v, fields[0]);
                row[4 * x + 3] = 0;
            }
        }
    }
    out.surface = std::move(s);
    out.xResolution = h.xDpi;
    out.yResolution = h.yDpi;
    // True only when the file is bottom-up and its rows were left in stored order.
    out.bottomUp = !h.topDown && !topLeft;
    return SUCCESS;
}

} // namespace platform::toolkit
