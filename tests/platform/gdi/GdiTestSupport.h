#pragma once
// DIB sections for the raster engine's tests, selected into their own memory contexts.

#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gdi_test {

struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
    std::size_t bytes = 0;

    Dib(int width, int height, int bpp, bool topDown = true,
        const std::vector<RGBQUAD>& table = {}) {
        std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = width;
        h.biHeight = topDown ? -height : height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bpp);
        std::memcpy(info.data(), &h, sizeof h);
        std::vector<RGBQUAD> colours = table;
        if (bpp <= 8 && colours.empty()) {
            const int n = 1 << bpp;
            for (int i = 0; i < n; ++i) {
                const auto v = static_cast<BYTE>(i * 255 / (n - 1));
                colours.push_back(RGBQUAD{v, v, v, 0});
            }
        }
        if (!colours.empty()) {
            std::memcpy(info.data() + sizeof h, colours.data(), colours.size() * sizeof(RGBQUAD));
        }
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()),
                                  DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint8_t*>(p);
        bytes = static_cast<std::size_t>(((width * bpp + 31) / 32) * 4) *
                static_cast<std::size_t>(height);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
    }
    ~Dib() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
};

} // namespace gdi_test
