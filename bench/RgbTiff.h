#pragma once
// A new 24-bit RGB TIFF of `side` x `side` pixels, LZW-compressed, for the benchmarks that load
// large files; the caller adds its layout (strips or tiles) and writes the pixels.

#include <cstdint>
#include <string>
#include <tiffio.h>

inline TIFF* openRgbTiff(const std::string& path, const char* mode, std::uint32_t side) {
    TIFF* t = TIFFOpen(path.c_str(), mode);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    return t;
}
