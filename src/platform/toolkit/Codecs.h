#pragma once
// The image readers behind the file calls. Each reads from a Source (a file or a block of memory)
// and fills a FILEINFO or a decoded surface; every size and count is checked before memory is
// taken.

#include "platform/gdi/Surface.h"
#include "platform/toolkit/Toolkit.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::toolkit {

class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // False unless all `bytes` could be read.
    virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t bytes) const = 0;
    // The whole file in memory (read once for file sources).
    virtual std::span<const std::uint8_t> all() = 0;
    // Names this file with its present contents (device, inode, size and change time), so that
    // decoded parts may be kept between loads; empty for images in memory.
    virtual std::string identity() const { return {}; }
};

struct Decoded {
    std::shared_ptr<gdi::Surface> surface;
    LONG xResolution = 0;
    LONG yResolution = 0;
    // Rows are stored bottom row first.
    bool bottomUp = false;
};

// Whether an image of this size may be decoded at all.
bool sizeAllowed(long long width, long long height);

LONG dotsPerInch(double perMetre);

int bmpInfo(std::span<const std::uint8_t> file, FILEINFO& info);
int bmpLoad(std::span<const std::uint8_t> file, Decoded& out, bool topLeft);
int pngInfo(std::span<const std::uint8_t> file, FILEINFO& info);
int pngLoad(std::span<const std::uint8_t> file, Decoded& out);
int jpegInfo(std::span<const std::uint8_t> file, FILEINFO& info);
int jpegLoad(std::span<const std::uint8_t> file, Decoded& out);
int gifInfo(std::span<const std::uint8_t> file, FILEINFO& info);
int gifLoad(std::span<const std::uint8_t> file, Decoded& out);
int tiffInfo(Source& file, FILEINFO& info);
// Loads `rect` of the image (the whole image when null), decoding only the strips or tiles it
// covers. Decoded blocks that reach past the rectangle's right or bottom edge are kept for the
// next rectangle of the same file (loads of a large image tile by tile walk it in rows), up to a
// fixed number of bytes.
int tiffLoad(Source& file, Decoded& out, const RECT* rect);

// An 8-bit surface with a grey ramp.
std::shared_ptr<gdi::Surface> greySurface(int width, int height);

} // namespace platform::toolkit
