/*
 * Decodes the first image of a GIF held in memory through giflib into an 8-bit table surface the
 * size of the logical screen. giflib pulls bytes through readBytes, which serves them from a
 * Reader cursor over the span. Gif owns the decoder handle and closes it on scope exit.
 */
#include "platform/toolkit/Codecs.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace platform::toolkit {

namespace {

struct Reader {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;
};

// Copies at most what remains of the span and returns the count, so at the end giflib receives a
// shorter count than it asked for. A negative request copies nothing.
int readBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), r->file.size() - r->at);
    std::memcpy(out, r->file.data() + r->at, count);
    r->at += count;
    return static_cast<int>(count);
}

class Gif {
public:
    explicit Gif(std::span<const std::uint8_t> file) : reader_{file, 0} {
        int error = 0;
        // Any open error is dropped; callers test get() for null instead.
        gif_ = DGifOpen(&reader_, readBytes, &error);
    }
    ~Gif() {
        if (gif_) {
            int error = 0;
            DGifCloseFile(gif_, &error);
        }
    }
    Gif(const Gif&) = delete;
    Gif& operator=(const Gif&) = delete;
    GifFileType* get() const { return gif_; }

private:
    Reader reader_;
    GifFileType* gif_ = nullptr;
};

// Skips records up to the first image's descriptor.
bool firstImage(GifFileType* gif) {
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                return false;
            }
            // Each extension's sub-blocks are drained until a null block comes back, since the
            // next record type can only be read after that.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    return false;
                }
            }
        }
    } while (type != IMAGE_DESC_RECORD_TYPE && type != TERMINATE_RECORD_TYPE);
    // Reaching the terminator first means the file holds no image.
    return type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) != GIF_ERROR;
}

} // namespace

int gifInfo(std::span<const std::uint8_t> file, FILEINFO& info) {
    Gif gif(file);
    // Reports the logical screen size, not the first image's, and always 8 bits per pixel.
    if (!gif.get() || gif.get()->SWidth <= 0 || gif.get()->SHeight <= 0) {
        return ERROR_FILE_FORMAT;
    }
    info.Format = FILE_GIF;
    info.Width = gif.get()->SWidth;
    info.Height = gif.get()->SHeight;
    info.BitsPerPixel = 8;
    return SUCCESS;
}

// The first image on its logical screen; what it leaves uncovered shows the background index.
int gifLoad(std::span<const std::uint8_t> file, Decoded& out) {
    Gif gif(file);
    GifFileType* g = gif.get();
    if (!g || g->SWidth <= 0 || g->SHeight <= 0) {
        return ERROR_FILE_FORMAT;
    }
    if (!sizeAllowed(g->SWidth, g->SHeight)) {
        return ERROR_TOO_LARGE;
    }
    if (!firstImage(g)) {
        return ERROR_FILE_READ;
    }
    const GifImageDesc& d = g->Image;
    // The image's local colour map takes precedence over the global one. Without either, the file
    // is refused.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0 || !sizeAllowed(d.Width, d.Height)) {
        return ERROR_FILE_FORMAT;
    }
    auto s = gdi::Surface::create(g->SWidth, g->SHeight, 8, true);
    if (!s) {
        return ERROR_NO_MEMORY;
    }
    // At most 256 entries are copied; any further table entries keep what the surface was created
    // with.
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        s->table()[i] = RGBQUAD{c.Blue, c.Green, c.Red, 0};
    }
    std::memset(s->bits(), g->SBackGroundColor, s->byteSize());
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    // Interlaced images arrive in four passes. With height 10, pass 0 gives rows 0 and 8, pass 1
    // gives row 4, pass 2 gives rows 2 and 6, and pass 3 gives rows 1, 3, 5, 7 and 9.
    static constexpr int starts[] = {0, 4, 2, 1};
    static constexpr int steps[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int step = d.Interlace ? steps[pass] : 1;
        for (int y = d.Interlace ? starts[pass] : 0; y < d.Height; y += step) {
            // Every line is read before clipping, even one that falls off-screen, so the decoder
            // stays in step with the stream.
            if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) {
                return ERROR_FILE_READ;
            }
            const long long row = static_cast<long long>(d.Top) + y;
            if (row < 0 || row >= g->SHeight || d.Left >= g->SWidth || d.Left < 0) {
                continue;
            }
            // Columns past the screen's right edge are cut off; rows above or below the screen
            // were skipped above.
            const int count = std::min(d.Width, g->SWidth - d.Left);
            std::memcpy(s->row(static_cast<int>(row)) + d.Left, line.data(), count);
        }
    }
    out.surface = std::move(s);
    return SUCCESS;
}

} // namespace platform::toolkit
