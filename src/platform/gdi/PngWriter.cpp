/*
 * Saves the pixels of a bitmap, or of the bitmap selected into a device context, as an 8-bit RGB
 * PNG through libpng. Each stored value is turned into its colour and written row by row.
 */
#include "platform/gdi/PngWriter.h"

#include "platform/gdi/Objects.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace platform::gdi {

namespace {

bool writeSurface(const Surface& s, const std::string& path) {
    // The unique_ptr closes the file on every return, after the libpng structures have been
    // destroyed.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // One row of three bytes per pixel, filled again for each row of the surface.
    std::vector<png_byte> row(static_cast<std::size_t>(s.width()) * 3);
    // libpng reports errors by longjmp; nothing here owns memory across the jump but the row.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width()),
                 static_cast<png_uint_32>(s.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const Rgb c = s.colour(s.get(x, y));
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Success is decided by flushing the buffered bytes; the file itself is closed afterwards by
    // the unique_ptr.
    return std::fflush(file.get()) == 0;
}

} // namespace

bool writePng(HBITMAP bitmap, const std::string& path) {
    // An unknown or wrong-kind handle gives false, and the path is never opened.
    auto object = find<BitmapObject>(bitmap);
    return object && writeSurface(*object->surface, path);
}

bool writePng(HDC dc, const std::string& path) {
    auto context = find<DeviceContext>(dc);
    return context && writeSurface(context->surface(), path);
}

} // namespace platform::gdi
