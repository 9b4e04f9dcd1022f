/*
 * Decodes JPEG data held in memory through libjpeg into a grey table surface or a 24-bit
 * blue-green-red surface, and reads size and resolution for FILEINFO. libjpeg errors arrive
 * through fail as a longjmp. Each libjpeg stage therefore runs in its own small function with its
 * own setjmp. Jpeg owns the decompressor and destroys it only if creation succeeded. CMYK and YCCK
 * images are decoded to ink values and converted to colour here.
 */
#include "platform/toolkit/Codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

namespace platform::toolkit {

namespace {

// base must stay the first member, because the callbacks cast info->err back to ErrorManager.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool cutShort;
};

[[noreturn]] void fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void quiet(j_common_ptr) {}

// libjpeg pads a stream that ends early and only warns; for us that file is damaged.
void note(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    // A negative level is a warning. Only the premature-end warning is recorded, and jpegLoad
    // checks it after the last row.
    if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF) {
        errors->cutShort = true;
    }
}

// libjpeg reports errors by longjmp. The stages below hold no object with a destructor, so the
// jump never skips one; everything with a destructor lives in the caller.
bool readHeader(jpeg_decompress_struct* info, ErrorManager* errors) {
    if (setjmp(errors->jump)) {
        return false;
    }
    jpeg_read_header(info, TRUE);
    return true;
}

bool start(jpeg_decompress_struct* info, ErrorManager* errors) {
    if (setjmp(errors->jump)) {
        return false;
    }
    jpeg_start_decompress(info);
    return true;
}

bool readRow(jpeg_decompress_struct* info, ErrorManager* errors, JSAMPROW row) {
    if (setjmp(errors->jump)) {
        return false;
    }
    return jpeg_read_scanlines(info, &row, 1) == 1;
}

class Jpeg {
public:
    explicit Jpeg(std::span<const std::uint8_t> file) {
        info_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = fail;
        errors_.base.output_message = quiet;
        errors_.base.emit_message = note;
        // If creation fails, created_ stays false, so header() refuses and the destructor skips
        // destruction.
        if (setjmp(errors_.jump)) {
            return;
        }
        jpeg_create_decompress(&info_);
        created_ = true;
        jpeg_mem_src(&info_, file.data(), static_cast<unsigned long>(file.size()));
        // APP14 markers are kept, up to 0xFFFF bytes each, because adobeInverted looks for them
        // after the header.
        jpeg_save_markers(&info_, JPEG_APP0 + 14, 0xFFFF);
    }
    ~Jpeg() {
        if (created_) {
            jpeg_destroy_decompress(&info_);
        }
    }
    Jpeg(const Jpeg&) = delete;
    Jpeg& operator=(const Jpeg&) = delete;

    bool header() { return created_ && readHeader(&info_, &errors_); }
    jpeg_decompress_struct* info() { return &info_; }
    ErrorManager* errors() { return &errors_; }

private:
    jpeg_decompress_struct info_{};
    ErrorManager errors_{};
    bool created_ = false;
};

LONG resolution(const jpeg_decompress_struct& info, bool x) {
    const double density = x ? info.X_density : info.Y_density;
    if (info.density_unit == 1) {
        // density_unit 1 is dots per inch and 2 is dots per centimetre. For example, 118 per cm
        // becomes 11800 per metre and so 300 dpi. Any other unit gives 0.
        return static_cast<LONG>(density);
    }
    return info.density_unit == 2 ? dotsPerInch(density * 100) : 0;
}

// Adobe writes CMYK inverted; others store ink amounts.
bool adobeInverted(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        // An APP14 marker whose data starts with the five bytes Adobe marks the inverted form.
        if (m->marker == JPEG_APP0 + 14 && m->data_length >= 5 &&
            std::equal(m->data, m->data + 5, reinterpret_cast<const JOCTET*>("Adobe"))) {
            return true;
        }
    }
    return false;
}

} // namespace

int jpegInfo(std::span<const std::uint8_t> file, FILEINFO& out) {
    Jpeg jpeg(file);
    if (!jpeg.header()) {
        return ERROR_FILE_FORMAT;
    }
    const jpeg_decompress_struct& info = *jpeg.info();
    out.Format = FILE_JPEG;
    out.Width = static_cast<LONG>(info.image_width);
    out.Height = static_cast<LONG>(info.image_height);
    out.BitsPerPixel = info.num_components == 1 ? 8 : 24;
    out.XResolution = resolution(info, true);
    out.YResolution = resolution(info, false);
    return out.Width > 0 && out.Height > 0 ? SUCCESS : ERROR_FILE_FORMAT;
}

int jpegLoad(std::span<const std::uint8_t> file, Decoded& out) {
    Jpeg jpeg(file);
    if (!jpeg.header()) {
        return ERROR_FILE_FORMAT;
    }
    jpeg_decompress_struct& info = *jpeg.info();
    if (!sizeAllowed(info.image_width, info.image_height)) {
        return ERROR_TOO_LARGE;
    }
    const bool grey = info.num_components == 1;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Grey decodes straight into the grey table surface, so each index equals the level. CMYK and
    // YCCK come out as four inks into a side buffer. Anything else is requested as BGR to match
    // the 24-bit row layout.
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    const int width = static_cast<int>(info.image_width);
    const int height = static_cast<int>(info.image_height);
    auto s = grey ? greySurface(width, height) : gdi::Surface::create(width, height, 24, true);
    if (!s) {
        return ERROR_NO_MEMORY;
    }
    std::vector<JSAMPLE> inks(cmyk ? static_cast<std::size_t>(width) * 4 : 0);
    // After start, the output width and component count must match what the surface and ink buffer
    // were sized for. Otherwise rows would be misread.
    if (!start(&info, jpeg.errors()) || static_cast<int>(info.output_width) != width ||
        info.output_components != (grey   ? 1
                                   : cmyk ? 4
                                          : 3)) {
        return ERROR_FILE_READ;
    }
    const bool inverted = cmyk && adobeInverted(info);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = s->row(y);
        if (!readRow(&info, jpeg.errors(), cmyk ? inks.data() : row)) {
            return ERROR_FILE_READ;
        }
        if (!cmyk) {
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const JSAMPLE* p = &inks[4 * static_cast<std::size_t>(x)];
            // For ordinary data each channel becomes (255 - ink) * (255 - black) / 255; for
            // Adobe's inverted data the raw values are used. Cyan, channel 0, lands in byte 2,
            // which is red in BGR order. With no ink and no black, the result is 255, white.
            const int k = inverted ? p[3] : 255 - p[3];
            for (int c = 0; c < 3; ++c) {
                const int v = inverted ? p[c] : 255 - p[c];
                row[3 * x + 2 - c] = static_cast<std::uint8_t>(v * k / 255);
            }
        }
    }
    // Every row came back, but if the stream ended early those rows are padding, so the image is
    // rejected.
    if (jpeg.errors()->cutShort) {
        return ERROR_FILE_READ;
    }
    out.surface = std::move(s);
    out.xResolution = resolution(info, true);
    out.yResolution = resolution(info, false);
    return SUCCESS;
}

} // namespace platform::toolkit
