#pragma once
// What the toolkit keeps behind a record: the pixel block as a raster-engine surface (so device
// contexts draw straight into it), and the region.

#include "platform/gdi/Region.h"
#include "platform/gdi/Surface.h"
#include "platform/toolkit/Toolkit.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace platform::toolkit {

struct BitmapData {
    std::shared_ptr<gdi::Surface> surface;
    std::optional<gdi::Region> region;
    // Bumped by every call that changes the pixels or hands out a way to change them.
    std::uint64_t changes = 0;
};

// The record's data when the record is allocated, else null.
BitmapData* dataOf(const _BITMAPHANDLE* bitmap);

// Puts `surface` into the record as its pixel block, replacing any previous one.
void attachSurface(pBITMAPHANDLE bitmap, std::shared_ptr<gdi::Surface> surface, LONG kind);

long long pixelLimit();

// Runs a toolkit call so that running out of memory is a result, never an exception.
template <typename F> int guarded(F call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return ERROR_NO_MEMORY;
    }
}

// Largest side a record may have; keeps every coordinate product inside 64-bit arithmetic.
inline constexpr LONG maxSide = 1 << 20;

} // namespace platform::toolkit
