// Draws a few sheets (shapes, text, pattern frames) and writes them as PNG pictures, so that the
// engine's drawing can be checked by eye: raster-pictures OUTPUT-FOLDER.

#include "platform/gdi/Dib.h"
#include "platform/gdi/PngWriter.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// A top-down DIB of the given depth is selected into a memory DC and painted white. The destructor
// deletes the DC before the bitmap, so the bitmap is no longer selected when it is deleted.
struct Sheet {
    HDC dc;
    HBITMAP bitmap;
    Sheet(int width, int height, int bpp) {
        bitmap = platform::gdi::createDib(width, height, bpp, true);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Sheet() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Selects the new object and deletes the one it replaces. Each pen, brush or font therefore
    // stays in use until the next object of the same kind is selected.
    template <typename T> void use(T object) { DeleteObject(SelectObject(dc, object)); }
};

bool shapes(const std::string& folder) {
    Sheet s(240, 160, 24);
    s.use(CreatePen(PS_SOLID, 1, RGB(0, 0, 128)));
    s.use(CreateSolidBrush(RGB(51, 204, 102)));
    // The navy pen and green brush outline and fill both the rectangle and the ellipse.
    Rectangle(s.dc, 10, 10, 70, 60);
    Ellipse(s.dc, 80, 10, 150, 60);
    s.use(CreatePen(PS_SOLID, 5, RGB(200, 0, 0)));
    s.use(CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0)));
    Rectangle(s.dc, 165, 15, 225, 60);
    const POINT zigzag[] = {{10, 140}, {50, 80}, {90, 140}, {130, 80}};
    // The zigzag is drawn with the 5-pixel red pen selected above.
    Polyline(s.dc, zigzag, 4);
    s.use(CreatePen(PS_DASH, 1, RGB(0, 0, 0)));
    MoveToEx(s.dc, 150, 80, nullptr);
    LineTo(s.dc, 230, 150);
    s.use(CreatePen(PS_DOT, 1, RGB(0, 0, 255)));
    MoveToEx(s.dc, 150, 150, nullptr);
    LineTo(s.dc, 230, 80);
    return platform::gdi::writePng(s.dc, folder + "/shapes.png");
}

bool text(const std::string& folder) {
    Sheet s(300, 120, 24);
    const char16_t* faces[] = {u"MS Sans Serif", u"Verdana", u"Microsoft Sans Serif"};
    int y = 5;
    for (const char16_t* face : faces) {
        LOGFONTW f{};
        // The first line is at y = 5 and gets a character height of 11 (negative lfHeight). Each
        // later line starts at the previous y plus the measured height plus 8. Lines that still
        // start above 50 get a character height of 16, and the rest get a bold 24-pixel cell
        // height.
        f.lfHeight = y == 5 ? -11 : y < 50 ? -16 : 24;
        f.lfWeight = y < 50 ? FW_NORMAL : FW_BOLD;
        // The copy includes the terminating null.
        std::char_traits<char16_t>::copy(f.lfFaceName, face,
                                         std::char_traits<char16_t>::length(face) + 1);
        s.use(CreateFontIndirectW(&f));
        SetBkColor(s.dc, RGB(255, 255, 160));
        const std::u16string line = u"Ruler 0 10 20 30 - Quick brown fox";
        TextOutW(s.dc, 5, y, line.c_str(), static_cast<int>(line.size()));
        SIZE size{};
        GetTextExtentPoint32W(s.dc, line.c_str(), static_cast<int>(line.size()), &size);
        y += size.cy + 8;
    }
    const RECT box{200, 90, 290, 110};
    SetBkColor(s.dc, RGB(0, 0, 128));
    SetTextColor(s.dc, RGB(255, 255, 255));
    // ETO_OPAQUE fills the box with the navy background. The text starts at x = 195, left of the
    // box, so ETO_CLIPPED cuts off its left edge; 12 is the length of "Clipped text".
    ExtTextOutW(s.dc, 195, 88, ETO_OPAQUE | ETO_CLIPPED, &box, u"Clipped text", 12, nullptr);
    return platform::gdi::writePng(s.dc, folder + "/text.png");
}

bool frames(const std::string& folder) {
    Sheet s(200, 120, 24);
    // An 8 by 8 tile with a red and a blue diagonal, crossing as an X, used as the fill pattern.
    Sheet tile(8, 8, 24);
    for (int i = 0; i < 8; ++i) {
        SetPixel(tile.dc, i, i, RGB(255, 0, 0));
        SetPixel(tile.dc, 7 - i, i, RGB(0, 0, 255));
    }
    HBRUSH pattern = CreatePatternBrush(tile.bitmap);
    HRGN a = CreateRectRgn(10, 10, 110, 70);
    HRGN b = CreateEllipticRgn(60, 40, 190, 110);
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    // XOR keeps only the parts that lie in exactly one of the rectangle and the ellipse.
    CombineRgn(both, a, b, RGN_XOR);
    FillRgn(s.dc, both, pattern);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // The frame is 2 pixels wide and 1 pixel high around every edge of the combined region.
    FrameRgn(s.dc, both, black, 2, 1);
    // The picture is written first, and the objects are deleted whether or not the write
    // succeeded.
    const bool written = platform::gdi::writePng(s.dc, folder + "/frames.png");
    for (HGDIOBJ o :
         {static_cast<HGDIOBJ>(pattern), static_cast<HGDIOBJ>(black), static_cast<HGDIOBJ>(a),
          static_cast<HGDIOBJ>(b), static_cast<HGDIOBJ>(both)}) {
        DeleteObject(o);
    }
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: raster-pictures OUTPUT-FOLDER\n";
        return 2;
    }
    // The short-circuit stops at the first sheet that cannot be written.
    if (!shapes(argv[1]) || !text(argv[1]) || !frames(argv[1])) {
        std::cerr << "cannot write the pictures to " << argv[1] << "\n";
        return 1;
    }
    std::cout << "wrote shapes.png, text.png and frames.png to " << argv[1] << "\n";
    return 0;
}
