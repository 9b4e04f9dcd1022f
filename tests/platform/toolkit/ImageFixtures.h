/*
 * Builds small image files whose every pixel is known in advance, so decoder tests can compare
 * what they decode with pattern(), indexAt() and paletteColour(). bmp() and bmpRle() lay out BMP
 * headers, colour tables and rows byte by byte with the little-endian put16/put32 helpers. png(),
 * tiff(), jpeg() and gif() feed the same pattern functions to libpng, libtiff, libjpeg and giflib.
 * bmp(), bmpRle(), png() and jpeg() return the file as bytes for save() to write, while tiff() and
 * gif() write straight to a path.
 */
#pragma once
// Small image files written for the tests: BMP by hand, the others by the codec libraries
// themselves. Pixels come from a pattern function so that every decoded pixel can be checked.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// Plain 8-bit RGB triple; the defaulted == lets tests compare decoded pixels with EXPECT_EQ.
struct Colour {
    std::uint8_t r, g, b;
    bool operator==(const Colour&) const = default;
};

// A smooth, position-dependent colour.
inline Colour pattern(int x, int y) {
    // Each channel wraps modulo 256 through the cast; for example pattern(5, 1) is {36, 8, 12},
    // since 5 ^ 1 is 4.
    return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5 + 3),
            static_cast<std::uint8_t>((x ^ y) * 3)};
}

// Index pattern for palette images of `bits` depth.
inline int indexAt(int x, int y, int bits) {
    // Stays within the 2^bits entries of the palette; for example x = 2, y = 1, bits = 1 gives 5 %
    // 2 = 1.
    return (x + 3 * y) % (1 << bits);
}

// Channels wrap modulo 256, so i = 7 gives {3, 178, 36}.
inline Colour paletteColour(int i) {
    return {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
            static_cast<std::uint8_t>(i * 5 + 1)};
}

// Stores the low 16 bits of v at b[at], low byte first (little-endian, as BMP needs); b must
// already be large enough.
inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Little-endian 32-bit store, least significant byte at b[at].
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Describes one BMP variant for bmp(); the defaults give a 5 x 3, 24-bit, bottom-up file with a
// 40-byte info header.
struct BmpLayout {
    int width = 5;
    int height = 3;
    int bpp = 24;
    bool topDown = false;
    int headerSize = 40; // 12 (OS/2), 40, 108 (V4), 124 (V5)
    bool bitfields565 = false;
    // Resolution in pixels per metre, as BMP stores it; used for both axes.
    int dpm = 3937; // 100 dpi
};

// Palette images use indexAt/paletteColour, direct images pattern(); 16 bits are 5-5-5 unless
// bitfields565, 32 bits are blue, green, red, 0.
inline Bytes bmp(const BmpLayout& s) {
    // Depths of 8 and below carry a colour table of 2^bpp entries; deeper images have none.
    const bool indexed = s.bpp <= 8;
    const int entries = indexed ? 1 << s.bpp : 0;
    // The 12-byte OS/2 header takes 3-byte table entries (blue, green, red), the others 4 bytes
    // with a trailing zero.
    const int entrySize = s.headerSize == 12 ? 3 : 4;
    const bool masks = s.bitfields565;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits is 120 bits, (120 + 31) / 32 *
    // 4 = 16 bytes.
    const std::size_t stride = (static_cast<std::size_t>(s.width) * s.bpp + 31) / 32 * 4;
    // With a 40-byte header the three bitfield masks follow the header as 12 extra bytes; the 108
    // and 124 byte headers hold the masks inside themselves.
    const std::size_t tableAt = 14 + s.headerSize + (masks && s.headerSize == 40 ? 12 : 0);
    const std::size_t pixelsAt = tableAt + static_cast<std::size_t>(entries) * entrySize;
    // The buffer starts zeroed, so padding, reserved fields and the fourth byte of 32-bit pixels
    // stay 0, and the ORs that pack sub-byte indices start from clear bytes.
    Bytes b(pixelsAt + stride * s.height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    // Offset from file start to the first pixel row.
    put32(b, 10, static_cast<std::uint32_t>(pixelsAt));
    put32(b, 14, static_cast<std::uint32_t>(s.headerSize));
    if (s.headerSize == 12) {
        // The OS/2 header stores 16-bit width and height and has no top-down or compression
        // fields.
        put16(b, 18, s.width);
        put16(b, 20, s.height);
        put16(b, 22, 1);
        put16(b, 24, s.bpp);
    } else {
        put32(b, 18, static_cast<std::uint32_t>(s.width));
        // A negative height marks top-down row order.
        put32(b, 22, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
        put16(b, 26, 1);
        put16(b, 28, s.bpp);
        // Compression 3 is BI_BITFIELDS, which makes a reader use the masks written below.
        put32(b, 30, masks ? 3 : 0);
        put32(b, 38, static_cast<std::uint32_t>(s.dpm));
        put32(b, 42, static_cast<std::uint32_t>(s.dpm));
        if (masks) {
            // The mask offsets 54, 58 and 62 sit right after a 40-byte header and are also where a
            // V4/V5 header keeps its red, green and blue masks.
            put32(b, 54, 0xF800);
            put32(b, 58, 0x07E0);
            put32(b, 62, 0x001F);
        }
    }
    for (int i = 0; i < entries; ++i) {
        const Colour c = paletteColour(i);
        // Table entries are stored blue, green, red.
        b[tableAt + i * entrySize] = c.b;
        b[tableAt + i * entrySize + 1] = c.g;
        b[tableAt + i * entrySize + 2] = c.r;
    }
    for (int y = 0; y < s.height; ++y) {
        // Bottom-up files store the image's last row first, so pattern row y lands at stored row
        // height - 1 - y.
        const int stored = s.topDown ? y : s.height - 1 - y;
        std::uint8_t* row = b.data() + pixelsAt + stride * stored;
        for (int x = 0; x < s.width; ++x) {
            const Colour c = pattern(x, y);
            switch (s.bpp) {
            case 1:
            case 4:
            case 8: {
                const int v = indexAt(x, y, s.bpp);
                const int bit = x * s.bpp;
                // Indices are packed most significant bits first: at 4 bits, x = 1 sits at bit 4,
                // so it is shifted by 8 - 4 - 4 = 0 into the low nibble.
                row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.bpp - bit % 8));
                break;
            }
            case 16: {
                // 5-6-5 keeps the top 6 bits of green, 5-5-5 the top 5 of each channel; the pixel
                // is stored low byte first.
                const std::uint32_t v = s.bitfields565
                                            ? ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)
                                            : ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
                row[2 * x] = static_cast<std::uint8_t>(v);
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            default: {
                // 24 bits uses 3 bytes per pixel and 32 bits uses 4, with the fourth byte left at
                // 0.
                const int n = s.bpp / 8;
                row[n * x] = c.b;
                row[n * x + 1] = c.g;
                row[n * x + 2] = c.r;
                break;
            }
            }
        }
    }
    return b;
}

// An RLE-compressed BMP (8 or 4 bits) with runs, an absolute run and a delta; `expected` gets
// the index of each pixel (top-down), 0 where the delta skipped.
inline Bytes bmpRle(int bpp, std::vector<int>& expected, int& width, int& height) {
    // The sizes are fixed; the out-parameters only report them to the caller.
    width = 6;
    height = 3;
    expected.assign(width * height, 0);
    Bytes body;
    // Marks the index at x in a row counted from the bottom, as RLE rows are decoded, and stores
    // it in the top-down expected array.
    auto set = [&](int x, int bottomRow, int v) {
        expected[(height - 1 - bottomRow) * width + x] = v;
    };
    if (bpp == 8) {
        // 8-bit RLE: a nonzero count repeats the next byte; 0, 0 ends a line, 0, 1 ends the
        // bitmap, 0, 2, dx, dy moves, and 0, n starts n literal bytes padded to an even length.
        // After the literal 1 2 5 the delta skips x = 3, so the single 8 lands at x = 4.
        body = {3, 7, 3, 9, 0, 0, // row 0: 7 7 7 9 9 9
                0, 3, 1, 2, 5, 0, // row 1: absolute 1 2 5 (padded),
                0, 2, 1, 0,       // a delta of one pixel,
                1, 8, 0, 0,       // one 8, end of line
                6, 4, 0, 1};      // row 2: 4 x 6, end
        // Expected indices for the 8-bit body, matching the row comments above; x = 3 of row 1
        // keeps the 0 it was skipped with.
        for (int x = 0; x < 6; ++x) {
            set(x, 0, x < 3 ? 7 : 9);
            set(x, 2, 4);
        }
        set(0, 1, 1), set(1, 1, 2), set(2, 1, 5), set(4, 1, 8);
    } else {
        // 4-bit RLE: a run alternates the two nibbles of its byte (6, 0x12 gives 1 2 1 2 1 2), and
        // the literal 0, 4 takes four nibbles from two bytes, already an even length. Row 2 gets
        // only an end-of-line, so its expected indices stay 0.
        body = {6, 0x12, 0,    0,          // row 0: 1 2 1 2 1 2
                0, 4,    0x34, 0x56, 0, 0, // row 1: absolute 3 4 5 6
                0, 0,    0,    1};         // row 2 empty, end
        for (int x = 0; x < 6; ++x) {
            set(x, 0, x % 2 ? 2 : 1);
        }
        set(0, 1, 3), set(1, 1, 4), set(2, 1, 5), set(3, 1, 6);
    }
    // The 40-byte info header always carries a full 2^bpp entry colour table here.
    const int entries = 1 << bpp;
    const std::size_t pixelsAt = 54 + entries * 4;
    Bytes b(pixelsAt, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, static_cast<std::uint32_t>(pixelsAt));
    put32(b, 14, 40);
    put32(b, 18, width);
    put32(b, 22, height);
    put16(b, 26, 1);
    put16(b, 28, bpp);
    // Compression 1 is BI_RLE8 and 2 is BI_RLE4.
    put32(b, 30, bpp == 8 ? 1 : 2);
    for (int i = 0; i < entries; ++i) {
        const Colour c = paletteColour(i);
        b[54 + 4 * i] = c.b;
        b[54 + 4 * i + 1] = c.g;
        b[54 + 4 * i + 2] = c.r;
    }
    b.insert(b.end(), body.begin(), body.end());
    // The file size is known only once the encoded body has been appended.
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// libpng write callback: appends each chunk of encoded bytes to the Bytes vector given to
// png_set_write_fn.
inline void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Output is kept in memory, so there is nothing to flush.
inline void pngFlush(png_structp) {}

// colourType and bitDepth as libpng names them; samples come from pattern() (grey: its red,
// palette: indexAt with paletteColour). 16-bit samples repeat the 8-bit value in both bytes.
inline Bytes png(int colourType, int bitDepth, int width = 7, int height = 5,
                 bool interlace = false) {
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(p, &out, pngWrite, pngFlush);
    png_set_IHDR(p, info, width, height, bitDepth, colourType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // A full table of 2^bitDepth entries, so every index that indexAt can give has a colour.
        std::vector<png_color> palette(1 << bitDepth);
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const Colour c = paletteColour(static_cast<int>(i));
            palette[i] = {c.r, c.g, c.b};
        }
        png_set_PLTE(p, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_set_pHYs(p, info, 11811, 11811, PNG_RESOLUTION_METER); // 300 dpi
    png_write_info(p, info);
    // Channels and row size are read after png_write_info, once the header fields are set.
    const int channels = png_get_channels(p, info);
    const std::size_t rowBytes = png_get_rowbytes(p, info);
    // Rows start zeroed so that sub-byte samples can be ORed into them.
    std::vector<Bytes> rows(height, Bytes(rowBytes, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour c = pattern(x, y);
            // The fourth sample, x * 20, is the alpha used by the alpha colour types.
            const std::uint8_t samples[4] = {c.r, c.g, c.b, static_cast<std::uint8_t>(x * 20)};
            if (bitDepth < 8) {
                const int v = colourType == PNG_COLOR_TYPE_PALETTE ? indexAt(x, y, bitDepth)
                                                                   : c.r >> (8 - bitDepth);
                const int bit = x * bitDepth;
                rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - bitDepth - bit % 8));
                continue;
            }
            for (int k = 0; k < channels; ++k) {
                // Chooses the sample for channel k: the 8-bit index for palette, grey then alpha
                // for grey-alpha, and otherwise red, green, blue and alpha in order, so plain grey
                // also takes red.
                std::uint8_t v = colourType == PNG_COLOR_TYPE_PALETTE ? indexAt(x, y, 8)
                                 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA && k == 1 ? samples[3]
                                 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA           ? samples[0]
                                                                                     : samples[k];
                if (bitDepth == 16) {
                    // 16-bit samples are big-endian; repeating the byte makes the value v * 257,
                    // for example 36 becomes 9252.
                    rows[y][(x * channels + k) * 2] = v;
                    rows[y][(x * channels + k) * 2 + 1] = v;
                } else {
                    rows[y][x * channels + k] = v;
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        pointers.push_back(row.data());
    }
    // Rows are handed over whole even for Adam7 interlacing.
    png_write_image(p, pointers.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

// Describes one TIFF variant for tiff(); the defaults give a 9 x 7, 8-bit RGB image in
// uncompressed strips of two rows.
struct TiffLayout {
    int width = 9;
    int height = 7;
    int bits = 8;
    int samples = 3;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    int tile = 0; // tile edge (a multiple of 16), 0 for strips
    int rowsPerStrip = 2;
    bool big = false; // BigTIFF
};

// Colour samples from pattern() (a fourth sample is x * 20), grey from its red, palette from
// indexAt with paletteColour; 16-bit samples repeat the 8-bit value in both bytes.
inline void tiff(const std::string& path, const TiffLayout& s) {
    // The "w8" mode makes libtiff write BigTIFF.
    TIFF* t = TIFFOpen(path.c_str(), s.big ? "w8" : "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (s.samples == 4) {
        // Marks a fourth sample as unassociated alpha.
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (s.compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100);
    }
    std::vector<std::uint16_t> map[3];
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        for (auto& m : map) {
            m.assign(1 << s.bits, 0);
        }
        for (int i = 0; i < (1 << s.bits); ++i) {
            const Colour c = paletteColour(i);
            // TIFF colour maps hold 16-bit channels; multiplying by 257 spreads 0..255 over
            // 0..65535 (255 * 257 = 65535).
            map[0][i] = c.r * 257;
            map[1][i] = c.g * 257;
            map[2][i] = c.b * 257;
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // Sample k at (x, y): the palette index for palette images, red (its top bits below 8 bits)
    // for every sample of 1- and 2-sample images, and otherwise red, green, blue, x * 20.
    auto sample = [&](int x, int y, int k) -> int {
        const Colour c = pattern(x, y);
        if (s.photometric == PHOTOMETRIC_PALETTE) {
            return indexAt(x, y, s.bits);
        }
        if (s.samples < 3) {
            return s.bits < 8 ? c.r >> (8 - s.bits) : c.r;
        }
        const int v[4] = {c.r, c.g, c.b, x * 20};
        return v[k];
    };
    // Rows packed the TIFF way: samples contiguous, bits most significant first.
    auto packRow = [&](int y, int x0, int count, std::uint8_t* out) {
        for (int x = 0; x < count; ++x) {
            for (int k = 0; k < s.samples; ++k) {
                // Tiles reach past the right and bottom edges; those positions are written as 0.
                const bool inside = x0 + x < s.width && y < s.height;
                const int v = inside ? sample(x0 + x, y, k) : 0;
                const std::size_t n = static_cast<std::size_t>(x) * s.samples + k;
                if (s.bits == 16) {
                    // The same byte twice gives a 16-bit value of v * 257 whichever byte order the
                    // file uses.
                    out[2 * n] = static_cast<std::uint8_t>(v);
                    out[2 * n + 1] = static_cast<std::uint8_t>(v);
                } else if (s.bits == 8) {
                    out[n] = static_cast<std::uint8_t>(v);
                } else {
                    const std::size_t bit = n * s.bits;
                    // Sub-byte samples are ORed in, so out must be zeroed first.
                    out[bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.bits - bit % 8));
                }
            }
        }
    };
    if (s.tile) {
        // The tile size must be set before TIFFTileRowSize and TIFFTileSize below, which depend on
        // it.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, s.tile);
        const tmsize_t rowBytes = TIFFTileRowSize(t);
        for (int ty = 0; ty < s.height; ty += s.tile) {
            for (int tx = 0; tx < s.width; tx += s.tile) {
                // Each tile gets a fresh zeroed block, so its padding and the ORed sub-byte
                // samples start clear.
                Bytes block(static_cast<std::size_t>(TIFFTileSize(t)), 0);
                for (int y = 0; y < s.tile; ++y) {
                    packRow(ty + y, tx, s.tile, block.data() + y * rowBytes);
                }
                // TIFFComputeTile turns the tile's top-left pixel into its tile number for the
                // encoder.
                TIFFWriteEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), block.data(),
                                     static_cast<tmsize_t>(block.size()));
            }
        }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
        // The row size is taken after all the layout fields, including rows per strip, are set.
        Bytes row(static_cast<std::size_t>(TIFFScanlineSize(t)));
        for (int y = 0; y < s.height; ++y) {
            // Cleared every row because packRow ORs sub-byte samples.
            std::fill(row.begin(), row.end(), 0);
            packRow(y, 0, s.width, row.data());
            // Scanlines are written in increasing row order.
            TIFFWriteScanline(t, row.data(), y, 0);
        }
    }
    TIFFClose(t);
}

// A JPEG of pattern() (grey: its red; CMYK: inverted ink as Adobe writes it), at quality 100.
inline Bytes jpeg(int components, int width = 16, int height = 8) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and reports its size through these two variables; it is
    // released with std::free after the copy below.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // The input colour space has to be set before jpeg_set_defaults, which picks its defaults from
    // it.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // Density unit 1 is dots per inch, so this records 72 dpi.
    c.density_unit = 1;
    c.X_density = 72;
    c.Y_density = 72;
    if (components == 4) {
        // Adds the Adobe marker that readers look for in CMYK JPEGs.
        c.write_Adobe_marker = TRUE;
    }
    jpeg_start_compress(&c, TRUE);
    Bytes row(static_cast<std::size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour p = pattern(x, y);
            if (components == 1) {
                row[x] = p.r;
            } else if (components == 3) {
                row[3 * x] = p.r, row[3 * x + 1] = p.g, row[3 * x + 2] = p.b;
            } else {
                // Adobe CMYK is stored inverted: 255 - ink; no black ink.
                row[4 * x] = p.r, row[4 * x + 1] = p.g, row[4 * x + 2] = p.b, row[4 * x + 3] = 255;
            }
        }
        JSAMPROW r = row.data();
        // One scanline per call, top row first.
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The encoded bytes are valid only after jpeg_finish_compress.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A GIF of indexAt(x, y, 4) with paletteColour, one image at (left, top) on a larger screen.
inline void gif(const std::string& path, int screenW, int screenH, int left, int top, int width,
                int height, bool interlace) {
    int error = 0;
    // The false argument lets an existing file be overwritten.
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        const Colour c = paletteColour(i);
        colours[i] = {c.r, c.g, c.b};
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    // Colour resolution 4 and background index 15 go with the 16-entry global colour map; the
    // image descriptor below passes no local map.
    EGifPutScreenDesc(g, screenW, screenH, 4, 15, map);
    EGifPutImageDesc(g, left, top, width, height, interlace, nullptr);
    std::vector<GifPixelType> line(width);
    // GIF interlacing sends rows in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, then every 2nd from 1.
    static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlace ? 4 : 1); ++pass) {
        for (int y = interlace ? starts[pass] : 0; y < height; y += interlace ? steps[pass] : 1) {
            for (int x = 0; x < width; ++x) {
                // 4-bit indices run 0..15, inside the 16-entry map.
                line[x] = static_cast<GifPixelType>(indexAt(x, y, 4));
            }
            EGifPutLine(g, line.data(), width);
        }
    }
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
}

// Writes the bytes to path in binary mode, replacing any existing file.
inline void save(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace fixtures
