/*
 * Builds a BITMAPINFO in a local buffer from a plain description and hands it to CreateDIBSection
 * with no device context and no file mapping.
 */
#include "platform/gdi/Dib.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

HBITMAP createDib(int width, int height, int bpp, bool topDown, const std::vector<RGBQUAD>& table,
                  void** bits, bool is565) {
    // Sized for the header plus 256 colour entries, so the masks or any table copied below always
    // fit.
    std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    // 16-bit pixels with six-bit green need BI_BITFIELDS with the three masks right after the
    // header; no table is written then.
    h.biCompression = is565 ? BI_BITFIELDS : BI_RGB;
    std::memcpy(info.data(), &h, sizeof h);
    if (is565) {
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(info.data() + sizeof h, masks, sizeof masks);
    } else if (!table.empty()) {
        // At most 256 entries are copied, and biClrUsed stays 0.
        std::memcpy(info.data() + sizeof h, table.data(),
                    std::min<std::size_t>(table.size(), 256) * sizeof(RGBQUAD));
    }
    return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()),
                            DIB_RGB_COLORS, bits, nullptr, 0);
}

} // namespace platform::gdi
