/*
 * Creates bitmap objects three ways: DIB sections described by a BITMAPINFO, device bitmaps from
 * raw rows, and bitmaps matched to a device context's surface. Each builds a Surface, wraps it in
 * a BitmapObject and enters it in the handle table, returning the new handle. Any refused argument
 * or failed surface gives a null handle.
 */
#include "platform/gdi/Objects.h"

#include <cstring>

using namespace platform::gdi;

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    // Cleared first so that every failure below leaves the caller's pointer null.
    if (bits) {
        *bits = nullptr;
    }
    // A null dc is accepted; only a non-null one must name a known context.
    if (!info || usage != DIB_RGB_COLORS || section || offset || (dc && !find<DeviceContext>(dc))) {
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A biHeight of INT32_MIN is refused because negating it for a top-down height would overflow.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biHeight == INT32_MIN) {
        return nullptr;
    }
    bool is565 = false;
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount != 16 && h.biBitCount != 32) {
            return nullptr;
        }
        DWORD masks[3];
        // With BI_BITFIELDS the three masks follow the header at biSize. Only the two standard
        // 16-bit layouts and the usual 32-bit one are accepted.
        std::memcpy(masks, reinterpret_cast<const std::uint8_t*>(info) + h.biSize, sizeof masks);
        is565 = h.biBitCount == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F;
        const bool standard =
            h.biBitCount == 16
                ? is565 || (masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F)
                : masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
        if (!standard) {
            return nullptr;
        }
    } else if (h.biCompression != BI_RGB) {
        return nullptr;
    }
    const bool topDown = h.biHeight < 0;
    auto surface = Surface::create(h.biWidth, topDown ? -h.biHeight : h.biHeight, h.biBitCount,
                                   topDown, is565);
    if (!surface) {
        return nullptr;
    }
    if (surface->paletted()) {
        const std::size_t max = surface->table().size();
        // A biClrUsed of zero, or a count at or past the table size, means a full table. With 256
        // entries and biClrUsed 16, 16 colours are copied and the other 240 are black, all with
        // rgbReserved zeroed.
        const std::size_t used = h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
        const auto* colours = reinterpret_cast<const RGBQUAD*>(
            reinterpret_cast<const std::uint8_t*>(info) + h.biSize);
        for (std::size_t i = 0; i < max; ++i) {
            surface->table()[i] = i < used ? colours[i] : RGBQUAD{0, 0, 0, 0};
            surface->table()[i].rgbReserved = 0;
        }
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = surface;
    bitmap->dibSection = true;
    // The caller gets the surface's own pixels, so writes through them change the bitmap directly.
    if (bits) {
        *bits = surface->bits();
    }
    return enter<HBITMAP>(bitmap);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    // Only monochrome device bitmaps: colour ones are DIB sections of the display's depth.
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return nullptr;
    }
    const int bpp = static_cast<int>(bitsPerPixel);
    auto surface = Surface::create(width, height, bpp, true, false, bpp == 1);
    if (!surface) {
        return nullptr;
    }
    if (bits) {
        // Device bitmap rows are padded to 16 bits.
        const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bpp + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            std::memcpy(surface->row(y), static_cast<const std::uint8_t*>(bits) + rowBytes * y,
                        std::min(rowBytes, surface->stride()));
        }
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = surface;
    return enter<HBITMAP>(bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return nullptr;
    }
    const Surface& like = context->surface();
    // A monochrome device context gets a monochrome bitmap. Any other context gets the same depth,
    // 16-bit layout and colour table as its surface.
    if (like.monoDdb()) {
        return CreateBitmap(width, height, 1, 1, nullptr);
    }
    auto surface = Surface::create(width, height, like.bpp(), true, like.is565());
    if (!surface) {
        return nullptr;
    }
    surface->table() = like.table();
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = surface;
    bitmap->dibSection = true;
    return enter<HBITMAP>(bitmap);
}
