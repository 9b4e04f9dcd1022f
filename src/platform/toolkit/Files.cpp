/*
 * Reads image files from disk or memory through a Source, sniffs the format from the leading bytes
 * and passes the data to the matching codec, producing either a FILEINFO summary or a decoded
 * surface. Loading decodes first and only then frees the caller's bitmap and stores the result, so
 * a failed decode leaves the bitmap as it was; an optional depth change follows. Tile loads check
 * the rectangle against the file's reported size. TIFF then decodes just that area, while other
 * formats are decoded whole and cropped. The exported entries validate sizes and flags, open the
 * source and run the work through guarded.
 */
#include "platform/kernel/Paths.h"
#include "platform/toolkit/BitmapData.h"
#include "platform/toolkit/Codecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::toolkit {

namespace {

class MemorySource : public Source {
public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* buffer, std::size_t bytes) const override {
        // offset is tested before size_ - offset is formed, so the subtraction cannot wrap. A read
        // of zero bytes at the very end succeeds.
        if (offset > size_ || bytes > size_ - offset) {
            return false;
        }
        std::memcpy(buffer, data_ + offset, bytes);
        return true;
    }
    std::span<const std::uint8_t> all() override { return {data_, size_}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

class FileSource : public Source {
public:
    // A null name, a failed open, a failed fstat, or anything other than a regular file leaves fd_
    // at -1 and size_ at 0, which open() reports.
    explicit FileSource(LPCWSTR name) {
        if (name) {
            fd_ = ::open(paths::toNative(text::view(name)).c_str(), O_RDONLY | O_CLOEXEC);
        }
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        size_ = fd_ >= 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        if (fd_ >= 0) {
            // The identity joins device, inode, size and modification time, so it changes when the
            // file is replaced or rewritten.
            identity_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                        std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
        }
    }
    ~FileSource() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool open() const { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* buffer, std::size_t bytes) const override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        // pread may return fewer bytes than asked, so the loop advances and asks again. End of
        // file (0) or an error fails the whole read.
        while (bytes > 0) {
            const ssize_t n = ::pread(fd_, out, bytes, static_cast<off_t>(offset));
            if (n <= 0) {
                return false;
            }
            out += n;
            bytes -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    std::span<const std::uint8_t> all() override {
        // The whole file is read on first use and kept. A failed read clears the buffer, so the
        // caller gets an empty span and a later call tries again.
        if (contents_.empty() && size_ > 0) {
            contents_.resize(static_cast<std::size_t>(size_));
            if (!readAt(0, contents_.data(), contents_.size())) {
                contents_.clear();
            }
        }
        return contents_;
    }
    std::string identity() const override { return identity_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string identity_;
    std::vector<std::uint8_t> contents_;
};

DWORD detect(const Source& source) {
    std::uint8_t head[8] = {};
    // A file shorter than eight bytes has only what exists read, and the rest of head stays zero.
    // So a two-byte file holding BM still sniffs as BMP, while PNG needs all eight bytes.
    if (!source.readAt(0, head, std::min<std::uint64_t>(source.size(), 8))) {
        return FILE_UNKNOWN;
    }
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (source.size() >= 8 && std::memcmp(head, png, 8) == 0) {
        return FILE_PNG;
    }
    if (head[0] == 'B' && head[1] == 'M') {
        return FILE_BMP;
    }
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return FILE_JPEG;
    }
    if (std::memcmp(head, "GIF8", 4) == 0) {
        return FILE_GIF;
    }
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
        (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))) {
        return FILE_TIFF;
    }
    return FILE_UNKNOWN;
}

int info(Source& source, FILEINFO& out) {
    // The record is zeroed and its size, orientation and on-disk size set before the codec fills
    // in the rest. SizeDisk saturates at UINT32_MAX.
    std::memset(&out, 0, sizeof out);
    out.StructSize = FILEINFO_SIZE;
    out.ViewPerspective = TOP_LEFT;
    out.SizeDisk = static_cast<DWORD>(std::min<std::uint64_t>(source.size(), UINT32_MAX));
    switch (detect(source)) {
    case FILE_BMP:
        return bmpInfo(source.all(), out);
    case FILE_PNG:
        return pngInfo(source.all(), out);
    case FILE_JPEG:
        return jpegInfo(source.all(), out);
    case FILE_GIF:
        return gifInfo(source.all(), out);
    case FILE_TIFF:
        // TIFF reads through the Source at chosen offsets; the other formats take the whole file
        // as one span.
        return tiffInfo(source, out);
    default:
        return ERROR_FILE_FORMAT;
    }
}

int decode(Source& source, Decoded& out, bool topLeft) {
    switch (detect(source)) {
    case FILE_BMP:
        return bmpLoad(source.all(), out, topLeft);
    case FILE_PNG:
        return pngLoad(source.all(), out);
    case FILE_JPEG:
        return jpegLoad(source.all(), out);
    case FILE_GIF:
        return gifLoad(source.all(), out);
    case FILE_TIFF:
        return tiffLoad(source, out, nullptr);
    default:
        return ERROR_FILE_FORMAT;
    }
}

// loadRect has already checked r against the size the file reports. Rows of 8 bits or more are
// copied as one block. Smaller depths are moved pixel by pixel because r.left need not fall on a
// byte boundary; for example, at 4 bits a left of 3 starts mid-byte.
std::shared_ptr<gdi::Surface> crop(const gdi::Surface& src, const RECT& r) {
    auto dst =
        gdi::Surface::create(r.right - r.left, r.bottom - r.top, src.bpp(), true, src.is565());
    if (!dst) {
        return nullptr;
    }
    dst->table() = src.table();
    const int bpp = src.bpp();
    for (int y = 0; y < dst->height(); ++y) {
        const std::uint8_t* in = src.row(r.top + y);
        std::uint8_t* out = dst->row(y);
        if (bpp >= 8) {
            std::memcpy(out, in + static_cast<std::size_t>(r.left) * (bpp / 8),
                        static_cast<std::size_t>(dst->width()) * (bpp / 8));
            continue;
        }
        for (int x = 0; x < dst->width(); ++x) {
            gdi::Surface::writePixel(out, x, bpp, gdi::Surface::readPixel(in, r.left + x, bpp));
        }
    }
    return dst;
}

// Puts a decoded image into the record, at the depth asked for (0 keeps the file's).
int store(pBITMAPHANDLE bitmap, Decoded& decoded, int bitsPerPixel) {
    // depth is read before the surface is moved into the bitmap. A missing X resolution falls back
    // to 150, and a missing Y resolution falls back to X.
    const int depth = decoded.surface->bpp();
    attachSurface(bitmap, std::move(decoded.surface), TYPE_CONV);
    bitmap->XResolution = decoded.xResolution > 0 ? decoded.xResolution : 150;
    bitmap->YResolution = decoded.yResolution > 0 ? decoded.yResolution : bitmap->XResolution;
    bitmap->ViewPerspective = decoded.bottomUp ? BOTTOM_LEFT : TOP_LEFT;
    // A requested depth of 8 or less converts through a palette, and anything deeper converts to
    // RGB. If the conversion fails, the bitmap is freed so no half-stored image remains.
    if (bitsPerPixel != 0 && bitsPerPixel != depth) {
        const UINT flags = bitsPerPixel <= 8 ? CRF_TO_PALETTE : CRF_TO_RGB;
        const int result = ChangeBitmapDepth(bitmap, bitmap, BITMAPHANDLE_SIZE, bitsPerPixel, flags,
                                             nullptr, nullptr, 0, 0, 0);
        if (result != SUCCESS) {
            FreeBitmap(bitmap);
            return result;
        }
    }
    return SUCCESS;
}

int load(Source& source, pBITMAPHANDLE bitmap, int bitsPerPixel, bool topLeft) {
    Decoded decoded;
    const int result = decode(source, decoded, topLeft);
    // A codec that reports success without a surface is treated as a format error. FreeBitmap runs
    // only after a good decode.
    if (result != SUCCESS || !decoded.surface) {
        return result == SUCCESS ? ERROR_FILE_FORMAT : result;
    }
    FreeBitmap(bitmap);
    return store(bitmap, decoded, bitsPerPixel);
}

int loadRect(Source& source, pBITMAPHANDLE bitmap, const RECT& rect, int bitsPerPixel) {
    FILEINFO whole;
    int result = info(source, whole);
    if (result != SUCCESS) {
        return result;
    }
    // The tile must be non-empty and lie within the whole image. For a 100 by 50 image, right 100
    // is accepted and right 101 is refused.
    if (rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top ||
        rect.right > whole.Width || rect.bottom > whole.Height) {
        return ERROR_INVALID_ARGUMENT;
    }
    Decoded decoded;
    if (whole.Format == FILE_TIFF) {
        result = tiffLoad(source, decoded, &rect);
    } else {
        // Other formats are decoded in full, always top-left, and the tile is copied out. A crop
        // that cannot allocate becomes ERROR_NO_MEMORY.
        result = decode(source, decoded, true);
        if (result == SUCCESS) {
            decoded.surface = crop(*decoded.surface, rect);
            result = decoded.surface ? SUCCESS : ERROR_NO_MEMORY;
        }
    }
    if (result != SUCCESS) {
        return result;
    }
    FreeBitmap(bitmap);
    return store(bitmap, decoded, bitsPerPixel);
}

} // namespace

bool sizeAllowed(long long width, long long height) {
    // The product is formed in long long so two large sides cannot overflow before the limit
    // check.
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
           width * height <= pixelLimit();
}

LONG dotsPerInch(double perMetre) {
    if (!(perMetre > 0) || perMetre > 1e9) {
        return 0;
    }
    // There are 0.0254 metres per inch, so 2835 per metre gives 72.009, which rounds to 72. Zero,
    // negative values, NaN and values over 1e9 give 0.
    return static_cast<LONG>(std::lround(perMetre * 0.0254));
}

std::shared_ptr<gdi::Surface> greySurface(int width, int height) {
    // Each index maps to an equal grey level, so index i shows as grey i.
    auto surface = gdi::Surface::create(width, height, 8, true);
    if (surface) {
        for (int i = 0; i < 256; ++i) {
            const BYTE v = static_cast<BYTE>(i);
            surface->table()[i] = RGBQUAD{v, v, v, 0};
        }
    }
    return surface;
}

int memoryFileInfo(const void* data, std::size_t size, FILEINFO* out) {
    MemorySource source(data, size);
    return out ? guarded([&] { return info(source, *out); }) : ERROR_INVALID_ARGUMENT;
}

int memoryLoad(const void* data, std::size_t size, pBITMAPHANDLE bitmap, const FILEINFO*) {
    MemorySource source(data, size);
    // Memory loads keep the file's depth and ask for top-left order. The FILEINFO argument is not
    // read.
    return bitmap ? guarded([&] { return load(source, bitmap, 0, true); }) : ERROR_INVALID_ARGUMENT;
}

int memoryLoadRect(const void* data, std::size_t size, pBITMAPHANDLE bitmap, LONG left, LONG top,
                   LONG width, LONG height) {
    MemorySource source(data, size);
    const RECT rect{left, top, left + width, top + height};
    return bitmap && width > 0 && height > 0
               ? guarded([&] { return loadRect(source, bitmap, rect, 0); })
               : ERROR_INVALID_ARGUMENT;
}

} // namespace platform::toolkit

using namespace platform::toolkit;

// Only the exact FILEINFO_SIZE is accepted. A file that cannot be opened is reported before any
// parsing.
int FileInfo(LPCWSTR fileName, FILEINFO* out, UINT structSize, UINT, void*) {
    if (!out || structSize != FILEINFO_SIZE) {
        return ERROR_INVALID_ARGUMENT;
    }
    FileSource source(fileName);
    if (!source.open()) {
        return ERROR_FILE_OPEN;
    }
    return guarded([&] { return info(source, *out); });
}

int GetDefaultLoadFileOption(LOADFILEOPTION* options, UINT structSize) {
    if (!options || structSize != LOADFILEOPTION_SIZE) {
        return ERROR_INVALID_ARGUMENT;
    }
    std::memset(options, 0, sizeof *options);
    options->StructSize = LOADFILEOPTION_SIZE;
    // Everything except the size and a single pass is zero, so ELO_TOP_LEFT starts off.
    options->Passes = 1;
    return SUCCESS;
}

int LoadFile(LPCWSTR fileName, pBITMAPHANDLE bitmap, UINT structSize, int bitsPerPixel, LONG order,
             UINT flags, LOADCALLBACK, void*, const LOADFILEOPTION* options, FILEINFO*) {
    // Only BGR order with both LOADFILE_ALLOCATE and LOADFILE_STORE is accepted. Anything else is
    // refused before the file is opened.
    if (!bitmap || structSize != BITMAPHANDLE_SIZE || order != ORDER_BGR ||
        !(flags & LOADFILE_ALLOCATE) || !(flags & LOADFILE_STORE)) {
        return ERROR_INVALID_ARGUMENT;
    }
    FileSource source(fileName);
    if (!source.open()) {
        return ERROR_FILE_OPEN;
    }
    // Without options, or without ELO_TOP_LEFT, the decoders get false for topLeft.
    const bool topLeft = options && (options->Flags & ELO_TOP_LEFT);
    return guarded([&] { return load(source, bitmap, bitsPerPixel, topLeft); });
}

int LoadFileTile(LPCWSTR fileName, pBITMAPHANDLE bitmap, UINT structSize, LONG left, LONG top,
                 LONG width, LONG height, int bitsPerPixel, LONG order, UINT flags, LOADCALLBACK,
                 void*, const LOADFILEOPTION*, FILEINFO*) {
    // left > INT32_MAX - width rejects a tile whose right edge would overflow. With left INT32_MAX
    // - 10 and width 20, the call fails here rather than building a wrapped rectangle.
    if (!bitmap || structSize != BITMAPHANDLE_SIZE || order != ORDER_BGR || width < 1 ||
        height < 1 || left < 0 || top < 0 || left > INT32_MAX - width || top > INT32_MAX - height ||
        !(flags & LOADFILE_ALLOCATE) || !(flags & LOADFILE_STORE)) {
        return ERROR_INVALID_ARGUMENT;
    }
    FileSource source(fileName);
    if (!source.open()) {
        return ERROR_FILE_OPEN;
    }
    const RECT rect{left, top, left + width, top + height};
    return guarded([&] { return loadRect(source, bitmap, rect, bitsPerPixel); });
}
