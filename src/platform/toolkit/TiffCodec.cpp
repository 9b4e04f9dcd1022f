/*
 * Reads TIFF files through libtiff over a Source, either reporting their layout or decoding a
 * rectangle of the first directory into a gdi surface. Tiff opens libtiff on a Stream whose
 * callbacks read from the Source and refuse writes. readLayout checks the tags and picks the
 * surface depth. tiffLoad decodes each strip or tile that meets the rectangle and lets convert
 * copy its rows into place, while BlockCache keeps decoded blocks between loads of neighbouring
 * rectangles of one file. Pixels become blue-green-red bytes, or indices into a table from
 * fillTable.
 */
#include "platform/toolkit/BitmapData.h"
#include "platform/toolkit/Codecs.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tiffio.h>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::toolkit {

namespace {

// The handle libtiff passes back to every callback: the Source and the current read offset, which
// only readProc and seekProc move.
struct Stream {
    Source* source;
    std::uint64_t at = 0;
};

// Reads at most what remains after the offset. Past the end it returns 0, and a failed Source read
// returns -1 without moving the offset.
tmsize_t readProc(thandle_t h, void* buffer, tmsize_t size) {
    auto* s = static_cast<Stream*>(h);
    const std::uint64_t total = s->source->size();
    const std::uint64_t n =
        s->at >= total ? 0
                       : std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - s->at);
    if (n > 0 && !s->source->readAt(s->at, buffer, static_cast<std::size_t>(n))) {
        return -1;
    }
    s->at += n;
    return static_cast<tmsize_t>(n);
}

// The file is opened for reading only, so any write is refused.
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}

// Offsets are not checked here; a seek past the end only makes the next read return 0. Any whence
// other than SEEK_CUR or SEEK_END counts from the start.
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<Stream*>(h);
    std::uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->source->size() : 0;
    s->at = base + offset;
    return s->at;
}

// The stream does not own the Source, so closing releases nothing.
int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t h) {
    return static_cast<Stream*>(h)->source->size();
}

// Returning 0 declines memory mapping, so libtiff reads everything through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Accepts and discards every libtiff error and warning; failures reach callers through return
// values instead.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Owns one libtiff handle for one Source, and get() is null when the open failed. The handle
// points at stream_ inside the object, so copying is deleted and the object must stay where it was
// built while the handle lives.
class Tiff {
public:
    explicit Tiff(Source& source) : stream_{&source, 0} {
        // The options matter only during the open and are freed right after it.
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
        // No single buffer may exceed what a sane strip or tile needs.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, 1 << 30);
        // Strip and tile offsets are read as blocks are asked for, not all at every open.
        tiff_ = TIFFClientOpenExt("image", "rmO", &stream_, readProc, writeProc, seekProc,
                                  closeProc, sizeProc, mapProc, unmapProc, options);
        TIFFOpenOptionsFree(options);
    }
    ~Tiff() {
        if (tiff_) {
            TIFFClose(tiff_);
        }
    }
    Tiff(const Tiff&) = delete;
    Tiff& operator=(const Tiff&) = delete;
    TIFF* get() const { return tiff_; }

private:
    Stream stream_;
    TIFF* tiff_ = nullptr;
};

// What a directory holds and how its samples become surface pixels.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Bits per stored sample, as the file gives it.
    std::uint16_t bits = 0;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    bool tiled = false;
    std::uint32_t blockWidth = 0;
    std::uint32_t blockHeight = 0;
    // Bits per pixel of the surface built from the file: 1, 4 or 8 for palette and grey, 24 or 32
    // for RGB.
    int depth = 0;
    // Bits per pixel that tiffInfo reports for the file.
    int fileDepth = 0;
    // Dots per inch, 0 when missing or outside (0, 1e7).
    LONG xDpi = 0;
    LONG yDpi = 0;
};

// Fills l from the current directory. Returns ERROR_FILE_FORMAT for a missing size, separate
// planes, a zero dimension, or a colour model and bit depth that convert does not handle.
int readLayout(TIFF* t, Layout& l) {
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height)) {
        return ERROR_FILE_FORMAT;
    }
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &l.compression);
    // Without a photometric tag, three or more samples are taken as RGB and fewer as black-is-zero
    // grey.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    // libtiff is told to turn YCbCr JPEG data into RGB while decoding, so the rest of the layout
    // treats it as RGB.
    if (l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    l.tiled = TIFFIsTiled(t);
    if (l.tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &l.blockWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &l.blockHeight);
    } else {
        l.blockWidth = l.width;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &l.blockHeight);
        // A strip is as wide as the image. Rows per strip is capped at the height, so a larger
        // value makes one strip of all rows.
        l.blockHeight = std::min(l.blockHeight, l.height);
    }
    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres)) {
        // Centimetre resolutions become dots per inch (118.11 per cm gives 300); any other unit is
        // taken as inches. Both values must be present.
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        l.xDpi = xres > 0 && xres < 1e7 ? static_cast<LONG>(xres * perInch + 0.5) : 0;
        l.yDpi = yres > 0 && yres < 1e7 ? static_cast<LONG>(yres * perInch + 0.5) : 0;
    }
    if (planar != PLANARCONFIG_CONTIG || l.width == 0 || l.height == 0 || l.blockWidth == 0 ||
        l.blockHeight == 0 || l.samples == 0) {
        return ERROR_FILE_FORMAT;
    }
    const bool grey =
        l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    if (l.photometric == PHOTOMETRIC_PALETTE || grey) {
        if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && !(grey && l.bits == 16)) {
            return ERROR_FILE_FORMAT;
        }
        // 1- and 4-bit samples keep their depth, while 2-, 8- and 16-bit ones get a byte per
        // pixel. A 2-bit grey image therefore becomes 8-bit indices 0 to 3.
        l.depth = l.bits == 1 || l.bits == 4 ? l.bits : 8;
    } else if (l.photometric == PHOTOMETRIC_RGB && l.samples >= 3 &&
               (l.bits == 8 || l.bits == 16)) {
        // More than four samples still give 32 bits; convert keeps the first four.
        l.depth = l.samples >= 4 ? 32 : 24;
    } else {
        return ERROR_FILE_FORMAT;
    }
    // 8-bit RGB with three samples reports 24 and a 2-bit palette reports 2. 16-bit grey reports
    // 16, and 16-bit RGB reports the 24 or 32 it is converted to.
    l.fileDepth = l.bits * std::min<int>(l.samples, 4);
    if (l.bits == 16) {
        l.fileDepth = l.depth == 8 ? 16 : l.depth;
    }
    return SUCCESS;
}

// Decoded blocks are written whole by the codec before anything reads them, so their bytes start
// uninitialised.
template <typename T> struct Uninitialised : std::allocator<T> {
    // rebind keeps this allocator when the container asks for one of another type.
    template <typename U> struct rebind { using other = Uninitialised<U>; };
    Uninitialised() = default;
    template <typename U> explicit Uninitialised(const Uninitialised<U>&) {}
    // Construction without arguments default-initialises, which leaves bytes indeterminate where
    // std::allocator would zero them. Construction with arguments behaves as usual.
    template <typename U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Bytes = std::vector<std::uint8_t, Uninitialised<std::uint8_t>>;

// Copies `count` pixels from column `from` of a decoded block row to column `to` of a surface row.
void convert(const Layout& l, const std::uint8_t* in, int from, int count, std::uint8_t* out,
             int to) {
    const int samples = l.samples;
    // Direct colour reorders the file's red, green, blue into the surface's blue, green, red.
    // Three samples fill 24-bit pixels; four or more fill 32-bit ones, with the fourth sample as
    // the last byte.
    if (l.depth == 24 || l.depth == 32) {
        const int outBytes = l.depth / 8;
        std::uint8_t* o = out + static_cast<std::size_t>(to) * outBytes;
        // The common layouts get loops of fixed shape, which the compiler vectorises.
        if (l.bits == 8 && samples == 3 && outBytes == 3) {
            const std::uint8_t* p = in + static_cast<std::size_t>(from) * 3;
            for (int x = 0; x < count; ++x) {
                o[3 * x] = p[3 * x + 2];
                o[3 * x + 1] = p[3 * x + 1];
                o[3 * x + 2] = p[3 * x];
            }
            return;
        }
        if (l.bits == 8 && samples == 4 && outBytes == 4) {
            const std::uint8_t* p = in + static_cast<std::size_t>(from) * 4;
            for (int x = 0; x < count; ++x) {
                o[4 * x] = p[4 * x + 2];
                o[4 * x + 1] = p[4 * x + 1];
                o[4 * x + 2] = p[4 * x];
                o[4 * x + 3] = p[4 * x + 3];
            }
            return;
        }
        if (l.bits == 8) {
            const std::uint8_t* p = in + static_cast<std::size_t>(from) * samples;
            for (int x = 0; x < count; ++x, p += samples, o += outBytes) {
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                if (outBytes == 4) {
                    o[3] = p[3];
                }
            }
        } else {
            // 16-bit samples keep only their high byte, so 0xABCD becomes 0xAB.
            const auto* p = reinterpret_cast<const std::uint16_t*>(in) +
                            static_cast<std::size_t>(from) * samples;
            for (int x = 0; x < count; ++x, p += samples, o += outBytes) {
                o[0] = static_cast<std::uint8_t>(p[2] >> 8);
                o[1] = static_cast<std::uint8_t>(p[1] >> 8);
                o[2] = static_cast<std::uint8_t>(p[0] >> 8);
                if (outBytes == 4) {
                    o[3] = static_cast<std::uint8_t>(p[3] >> 8);
                }
            }
        }
        return;
    }
    // Single 8-bit samples are already surface bytes and are copied in one block.
    if (l.bits == 8 && samples == 1) {
        std::memcpy(out + to, in + from, static_cast<std::size_t>(count));
        return;
    }
    // The remaining indexed cases read the first sample of each pixel and store it through
    // writePixel at depth 1, 4 or 8.
    for (int x = 0; x < count; ++x) {
        const std::size_t sample = static_cast<std::size_t>(from + x) * samples;
        std::uint32_t v;
        if (l.bits == 16) {
            v = reinterpret_cast<const std::uint16_t*>(in)[sample] >> 8;
        } else if (l.bits == 8) {
            v = in[sample];
        } else {
            // Samples below 8 bits are packed from the high bit down. A 2-bit sample 5 starts at
            // bit 10, so it is read from byte 1, shifted right by 4 and masked with 3.
            const std::size_t bit = sample * l.bits;
            v = (in[bit >> 3] >> (8 - l.bits - (bit & 7))) & ((1u << l.bits) - 1);
        }
        gdi::Surface::writePixel(out, to + x, l.depth, v);
    }
}

// Palette files copy the high byte of each colour-map entry, at most 2^bits entries; without a
// colour map the table is left as it is. Grey files get an even ramp, for example 0, 85, 170, 255
// for 2 bits, reversed for white-is-zero. 16-bit grey gets 256 levels to match the high byte
// convert keeps. The loop stops at the table's size, so a surface with no table is untouched.
void fillTable(TIFF* t, const Layout& l, gdi::Surface& s) {
    auto& table = s.table();
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) {
            const std::size_t n = std::min<std::size_t>(table.size(), std::size_t{1} << l.bits);
            for (std::size_t i = 0; i < n; ++i) {
                table[i] = RGBQUAD{static_cast<BYTE>(b[i] >> 8), static_cast<BYTE>(g[i] >> 8),
                                   static_cast<BYTE>(r[i] >> 8), 0};
            }
        }
        return;
    }
    const int levels = l.bits == 16 ? 256 : 1 << l.bits;
    for (int i = 0; i < levels && i < static_cast<int>(table.size()); ++i) {
        BYTE v = static_cast<BYTE>(i * 255 / (levels - 1));
        if (l.photometric == PHOTOMETRIC_MINISWHITE) {
            v = static_cast<BYTE>(255 - v);
        }
        table[i] = RGBQUAD{v, v, v, 0};
    }
}

// Decoded strips and tiles of one file kept between loads of neighbouring rectangles, so that a
// block several rectangles share is decoded once. A kept block is used only while the file still
// stores the same bytes for it. Blocks are dropped once a load has used them up, and the oldest
// first beyond the byte limit.
class BlockCache {
public:
    using Block = std::shared_ptr<const Bytes>;

    // True when the cache is on this file and has the block, whatever stored bytes it was made
    // from.
    bool holds(const std::string& file, std::uint32_t index) const {
        return file == file_ && blocks_.count(index) != 0;
    }

    // Returns the kept block only when raw equals the stored bytes it was decoded from. A block
    // whose bytes changed in the file counts as absent.
    Block find(const std::string& file, std::uint32_t index, const std::vector<std::uint8_t>& raw) {
        const auto found = file == file_ ? blocks_.find(index) : blocks_.end();
        return found != blocks_.end() && found->second.raw == raw ? found->second.block : nullptr;
    }

    // A key for another file empties the cache first, so the cache holds one file at a time. Any
    // earlier entry for the index is dropped before the new one is counted, which keeps bytes_
    // equal to the sum of raw and decoded sizes. The entries with the lowest stamps then go until
    // that sum fits. An entry bigger than the limit on its own ends up dropped too.
    void keep(const std::string& file, std::uint32_t index, std::vector<std::uint8_t> raw,
              Block block) {
        if (file != file_) {
            blocks_.clear();
            bytes_ = 0;
            file_ = file;
        }
        drop(file, index);
        bytes_ += raw.size() + block->size();
        blocks_[index] = {std::move(raw), std::move(block), ++clock_};
        while (bytes_ > limit) {
            const auto oldest =
                std::min_element(blocks_.begin(), blocks_.end(), [](const auto& a, const auto& b) {
                    return a.second.stamp < b.second.stamp;
                });
            drop(file, oldest->first);
        }
    }

    // Does nothing for another file or for an index not held.
    void drop(const std::string& file, std::uint32_t index) {
        const auto found = file == file_ ? blocks_.find(index) : blocks_.end();
        if (found != blocks_.end()) {
            bytes_ -= found->second.raw.size() + found->second.block->size();
            blocks_.erase(found);
        }
    }

private:
    // Enough for a row of 256-pixel tiles across a 40000-pixel image.
    static constexpr std::size_t limit = std::size_t{40} << 20;

    struct Entry {
        std::vector<std::uint8_t> raw;
        Block block;
        // Order of keeping, taken from clock_. find does not renew it, so eviction goes by when a
        // block was kept, not by when it was last used.
        std::uint64_t stamp = 0;
    };
    std::string file_;
    // Keyed by strip or tile index within the file named by file_.
    std::unordered_map<std::uint32_t, Entry> blocks_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};

// The stored (compressed) bytes of a strip or tile; false when they cannot all be read.
bool rawBlock(TIFF* t, bool tiled, std::uint32_t index, std::uint64_t fileSize,
              std::vector<std::uint8_t>& raw) {
    // A zero count, or one larger than the whole file, is refused before anything is allocated,
    // and a short read fails.
    const std::uint64_t bytes = TIFFGetStrileByteCount(t, index);
    if (bytes == 0 || bytes > fileSize) {
        return false;
    }
    raw.resize(static_cast<std::size_t>(bytes));
    const auto size = static_cast<tmsize_t>(bytes);
    return (tiled ? TIFFReadRawTile(t, index, raw.data(), size)
                  : TIFFReadRawStrip(t, index, raw.data(), size)) == size;
}

// One cache for the whole program, made on first use and shared by every load.
BlockCache& blockCache() {
    static BlockCache cache;
    return cache;
}

} // namespace

// Reads only the layout and copies it into info; sizes beyond INT32_MAX are reported as INT32_MAX.
// Fields not set here are left as they were.
int tiffInfo(Source& file, FILEINFO& info) {
    Tiff tiff(file);
    Layout l;
    if (!tiff.get() || readLayout(tiff.get(), l) != SUCCESS) {
        return ERROR_FILE_FORMAT;
    }
    info.Format = FILE_TIFF;
    info.Width = static_cast<LONG>(std::min<std::uint32_t>(l.width, INT32_MAX));
    info.Height = static_cast<LONG>(std::min<std::uint32_t>(l.height, INT32_MAX));
    info.BitsPerPixel = l.fileDepth;
    info.XResolution = l.xDpi;
    info.YResolution = l.yDpi;
    info.Compression = l.compression;
    info.Tiled = l.tiled ? 1 : 0;
    return SUCCESS;
}

// Decodes rect (right and bottom exclusive), or the whole image when rect is null, into a new
// surface at l.depth. An empty rectangle or one outside the image gives ERROR_INVALID_ARGUMENT.
// Sizes past the limits give ERROR_TOO_LARGE. A block that fails to decode or comes up short gives
// ERROR_FILE_READ. out is set only on success.
int tiffLoad(Source& file, Decoded& out, const RECT* rect) {
    Tiff tiff(file);
    TIFF* t = tiff.get();
    Layout l;
    if (!t || readLayout(t, l) != SUCCESS) {
        return ERROR_FILE_FORMAT;
    }
    const RECT whole{0, 0, static_cast<LONG>(std::min<std::uint32_t>(l.width, INT32_MAX)),
                     static_cast<LONG>(std::min<std::uint32_t>(l.height, INT32_MAX))};
    const RECT r = rect ? *rect : whole;
    if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom ||
        r.left >= r.right || r.top >= r.bottom) {
        return ERROR_INVALID_ARGUMENT;
    }
    if (!sizeAllowed(r.right - r.left, r.bottom - r.top)) {
        return ERROR_TOO_LARGE;
    }
    const tmsize_t blockBytes = l.tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    const tmsize_t rowBytes = l.tiled ? TIFFTileRowSize(t) : TIFFScanlineSize(t);
    // The pixels one block row must hold: the block width, or the image width when that is
    // smaller.
    const long long needed =
        static_cast<long long>(l.width <= l.blockWidth ? l.width : l.blockWidth);
    // These checks keep convert and the row offsets inside each block. A row must hold needed
    // pixels of bits * samples bits each, for example 300 bytes for a 100-pixel block of 8-bit
    // RGB, and blockHeight rows must fit the block size.
    if (blockBytes <= 0 || rowBytes <= 0 ||
        static_cast<long long>(rowBytes) * 8 < needed * l.bits * l.samples ||
        static_cast<long long>(rowBytes) * l.blockHeight > blockBytes) {
        return ERROR_FILE_FORMAT;
    }
    // One strip or tile is decoded at a time; a claimed block beyond any sane image is damage.
    if (blockBytes > (1ll << 30) || blockBytes / 8 > pixelLimit()) {
        return ERROR_TOO_LARGE;
    }
    // Every pixel of the rectangle is written below; whole bytes need no zeroing first, only the
    // row padding does.
    const bool wholeBytes = l.depth >= 8;
    auto s = gdi::Surface::create(r.right - r.left, r.bottom - r.top, l.depth, true, false, false,
                                  !wholeBytes);
    if (!s) {
        return ERROR_NO_MEMORY;
    }
    if (wholeBytes) {
        const std::size_t used = static_cast<std::size_t>(s->width()) * (l.depth / 8);
        for (int y = 0; y < s->height(); ++y) {
            std::memset(s->row(y) + used, 0, s->stride() - used);
        }
    }
    fillTable(t, l, *s);
    const std::uint32_t bw = l.blockWidth, bh = l.blockHeight;
    // Blocks are kept per file and layout; whole-image loads neither need nor feed them.
    const std::string identity = file.identity();
    // Width, height and block size are part of the key. The same file read with another layout
    // gets a new key, and BlockCache::keep then clears what the cache held.
    const std::string key = rect && !identity.empty()
                                ? identity + "/" + std::to_string(l.width) + "x" +
                                      std::to_string(l.height) + "/" + std::to_string(bw) + "x" +
                                      std::to_string(bh)
                                : std::string();
    BlockCache& cache = blockCache();
    // Both loops start at the block holding the rectangle's first row or column and step one block
    // at a time. With 256-row strips and a top of 300, by starts at 256.
    for (std::uint32_t by = static_cast<std::uint32_t>(r.top) / bh * bh;
         by < static_cast<std::uint32_t>(r.bottom); by += bh) {
        for (std::uint32_t bx = static_cast<std::uint32_t>(r.left) / bw * bw;
             bx < static_cast<std::uint32_t>(r.right); bx += bw) {
            const std::uint32_t index =
                l.tiled ? TIFFComputeTile(t, bx, by, 0, 0) : TIFFComputeStrip(t, by, 0);
            // A block reaching past the rectangle (within the image) serves the next one too.
            const bool ahead = std::min<std::uint64_t>(std::uint64_t{bx} + bw, l.width) >
                                   static_cast<std::uint64_t>(r.right) ||
                               std::min<std::uint64_t>(std::uint64_t{by} + bh, l.height) >
                                   static_cast<std::uint64_t>(r.bottom);
            std::vector<std::uint8_t> raw;
            // Stored bytes are read only for blocks worth caching: ones reaching past the
            // rectangle, or ones already held, whose bytes find must compare. If that read fails,
            // the block is decoded directly and kept out of the cache.
            const bool cached = !key.empty() && (ahead || cache.holds(key, index)) &&
                                rawBlock(t, l.tiled, index, file.size(), raw);
            BlockCache::Block block = cached ? cache.find(key, index, raw) : nullptr;
            if (!block) {
                auto decoded = std::make_shared<Bytes>(static_cast<std::size_t>(blockBytes));
                // Stored bytes already read are decoded where they are.
                tmsize_t got;
                if (cached) {
                    // The last strip of an image holds only the rows left.
                    const tmsize_t size =
                        l.tiled ? blockBytes
                                : TIFFVStripSize(t, std::min<std::uint32_t>(bh, l.height - by));
                    got = TIFFReadFromUserBuffer(t, index, raw.data(),
                                                 static_cast<tmsize_t>(raw.size()), decoded->data(),
                                                 size)
                              ? size
                              : -1;
                } else {
                    got = l.tiled ? TIFFReadEncodedTile(t, index, decoded->data(), blockBytes)
                                  : TIFFReadEncodedStrip(t, index, decoded->data(), blockBytes);
                }
                // A negative count from libtiff means the block could not be decoded, and the
                // whole load fails.
                if (got < 0) {
                    return ERROR_FILE_READ;
                }
                // A strip can decode to fewer bytes than blockBytes, so the block's size records
                // what is really there.
                decoded->resize(static_cast<std::size_t>(got));
                block = std::move(decoded);
            }
            // A block reaching past the rectangle is kept or refreshed for the next rectangle. A
            // held block that this rectangle reaches the end of is used up and dropped.
            if (cached && ahead) {
                cache.keep(key, index, std::move(raw), block);
            } else if (cached) {
                cache.drop(key, index);
            }
            const tmsize_t got = static_cast<tmsize_t>(block->size());
            // The rows the block really holds, capped at bh.
            const std::uint32_t rows =
                std::min<std::uint32_t>(bh, static_cast<std::uint32_t>(got / rowBytes));
            // x0 to x1 and y0 to y1 are the part of the block inside the rectangle, in image
            // coordinates.
            const int x0 = std::max<int>(r.left, static_cast<int>(bx));
            const int x1 = std::min<long long>(r.right, static_cast<long long>(bx) + bw);
            const int y0 = std::max<int>(r.top, static_cast<int>(by));
            const int y1 =
                static_cast<int>(std::min<long long>(r.bottom, static_cast<long long>(by) + bh));
            // A strip cut short (the last one of an image) delivers fewer rows; the rest would
            // be garbage, so they fail the load.
            if (static_cast<long long>(by) + rows < y1) {
                return ERROR_FILE_READ;
            }
            // Each row is read y - by rows into the block, from column x0 - bx, and written
            // relative to the rectangle's corner. With left 300 and 256-wide tiles, the tile at bx
            // 256 supplies columns from 44 on into surface column 0.
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* in =
                    block->data() + static_cast<std::size_t>(y - by) * rowBytes;
                convert(l, in, x0 - static_cast<int>(bx), x1 - x0, s->row(y - r.top), x0 - r.left);
            }
        }
    }
    // The surface is handed out only after every block succeeded.
    out.surface = std::move(s);
    out.xResolution = l.xDpi;
    out.yResolution = l.yDpi;
    return SUCCESS;
}

} // namespace platform::toolkit
