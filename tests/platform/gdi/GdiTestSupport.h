#pragma once
// DIB sections for the raster engine's tests, selected into their own memory contexts.

#include "platform/gdi/Dib.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gdi_test {

struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
    std::size_t bytes = 0;

    // A bpp of 565 stands for 16-bit pixels with a six-bit green.
    Dib(int width, int height, int bpp, bool topDown = true,
        const std::vector<RGBQUAD>& table = {}) {
        const bool is565 = bpp == 565;
        bpp = is565 ? 16 : bpp;
        std::vector<RGBQUAD> colours = table;
        if (bpp <= 8 && colours.empty()) {
            const int n = 1 << bpp;
            for (int i = 0; i < n; ++i) {
                const auto v = static_cast<BYTE>(i * 255 / (n - 1));
                colours.push_back(RGBQUAD{v, v, v, 0});
            }
        }
        void* p = nullptr;
        bitmap = platform::gdi::createDib(width, height, bpp, topDown, colours, &p, is565);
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
