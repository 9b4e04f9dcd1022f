/*
 * Implements the drawing objects: pens, brushes and fonts keep their settings and raise OnChange
 * when a value changes, and the canvas hooks those events to mark its GDI objects dirty,
 * rebuilding and selecting each one only when a drawing call needs it. The canvas remembers the
 * objects its context held before its first selection, so that deselect and SetHandle can put them
 * back and delete the canvas's own. TBitmap owns a memory context with a top-down DIB section
 * selected into it. rebuild replaces that section and copies over the pixels that still fit, and
 * the bitmap's canvas draws on the same context.
 */
#include "platform/vcl/Graphics.h"

#include "platform/gdi/PngWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// The classic three-dimensional scheme.
COLORREF systemColour(unsigned index) {
    // The index is the low byte of a system colour. An index not listed here, such as 8 for
    // clWindowText, falls through to black.
    switch (index) {
    case 0:
        return RGB(212, 208, 200);
    case 1:
        return RGB(58, 110, 165);
    case 2:
    case 13:
        return RGB(10, 36, 106);
    case 5:
    case 14:
    case 20:
        return RGB(255, 255, 255);
    case 16:
    case 17:
        return RGB(128, 128, 128);
    case 21:
        return RGB(64, 64, 64);
    case 24:
        return RGB(255, 255, 225);
    case 15:
    case 22:
        return RGB(212, 208, 200);
    default:
        return RGB(0, 0, 0);
    }
}

// psSolid, and any value not listed, gives PS_SOLID.
int penStyle(TPenStyle style) {
    switch (style) {
    case psDash:
        return PS_DASH;
    case psDot:
        return PS_DOT;
    case psDashDot:
        return PS_DASHDOT;
    case psDashDotDot:
        return PS_DASHDOTDOT;
    case psClear:
        return PS_NULL;
    case psInsideFrame:
        return PS_INSIDEFRAME;
    default:
        return PS_SOLID;
    }
}

// Precondition: mode is one of the sixteen TPenMode values, whose order matches the table entry
// for entry.
int rop2(TPenMode mode) {
    static constexpr int table[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                    R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                    R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                    R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    return table[mode];
}

// pf15bit is stored in 16 bits per pixel, and pfDevice and pf24bit both fall to 24.
int bitsOf(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf32bit:
        return 32;
    default:
        return 24;
    }
}

} // namespace

// Example: clBtnFace is clSystemColor | 15, so the high bit is set and 15 picks the button-face
// entry. Every other value, clNone included, passes through unchanged.
COLORREF ColorToRGB(TColor color) {
    if (color & clSystemColor) {
        return systemColour(static_cast<unsigned>(color) & 0xFF);
    }
    return static_cast<COLORREF>(color);
}

// Setters call this only when a value changes, but the pen and brush Assign methods call it every
// time.
void TGraphicsObject::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

// An equal font raises no OnChange. Names compare case-insensitively, so a name that differs only
// in case is not copied. A source that is not a font goes to the base class.
void TFont::Assign(const TPersistent* source) {
    if (auto* font = dynamic_cast<const TFont*>(source)) {
        if (!(*this == *font)) {
            name_ = font->name_;
            height_ = font->height_;
            color_ = font->color_;
            style_ = font->style_;
            Changed();
        }
        return;
    }
    TPersistent::Assign(source);
}

void TFont::SetName(const String& name) {
    // An empty name is ignored, so the previous face stays.
    if (name != name_ && !name.empty()) {
        name_ = name;
        Changed();
    }
}

void TFont::SetHeight(int height) {
    if (height != height_) {
        height_ = height;
        Changed();
    }
}

// Rounds to the nearest point. Example: height -11 gives 11 pixels, (792 + 48) / 96 = 8 points. A
// positive height answers a negative size.
int TFont::Size() const {
    const int pixels = height_ < 0 ? -height_ : height_;
    return (pixels * 72 + 48) / 96 * (height_ < 0 ? 1 : -1);
}

void TFont::SetSize(int points) {
    // Example: 8 points gives (768 + 36) / 72 = 11, stored as height -11, which Size turns back
    // into 8.
    SetHeight(-(points * 96 + 36) / 72);
}

void TFont::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles style) {
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

LOGFONTW TFont::logFont() const {
    LOGFONTW f{};
    f.lfHeight = height_;
    f.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    f.lfItalic = (style_ & fsItalic) ? 1 : 0;
    f.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    f.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    // The face name is cut to LF_FACESIZE - 1 characters, so the zero-filled struct keeps its
    // terminator.
    const std::size_t n = std::min<std::size_t>(name_.size(), LF_FACESIZE - 1);
    std::copy_n(name_.data(), n, f.lfFaceName);
    return f;
}

bool TFont::operator==(const TFont& other) const {
    return platform::text::equalsNoCase(name_, other.name_) && height_ == other.height_ &&
           color_ == other.color_ && style_ == other.style_;
}

void TPen::Assign(const TPersistent* source) {
    if (auto* pen = dynamic_cast<const TPen*>(source)) {
        color_ = pen->color_;
        width_ = pen->width_;
        style_ = pen->style_;
        mode_ = pen->mode_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TPen::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void TPen::SetWidth(int width) {
    // Negative widths are ignored.
    if (width != width_ && width >= 0) {
        width_ = width;
        Changed();
    }
}

void TPen::SetStyle(TPenStyle style) {
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void TPen::SetMode(TPenMode mode) {
    if (mode != mode_) {
        mode_ = mode;
        Changed();
    }
}

void TBrush::Assign(const TPersistent* source) {
    if (auto* brush = dynamic_cast<const TBrush*>(source)) {
        color_ = brush->color_;
        style_ = brush->style_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TBrush::SetColor(TColor color) {
    // An unchanged colour still gets through when the brush is clear, so that call still makes it
    // solid and raises OnChange.
    if (color != color_ || style_ == bsClear) {
        color_ = color;
        // Giving a clear brush a colour makes it solid again, as the framework does.
        if (style_ == bsClear) {
            style_ = bsSolid;
        }
        Changed();
    }
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

// Each change to the canvas's own pen, brush or font only marks the matching GDI object dirty. The
// lambdas hold this, which the deleted copy operations keep stable.
TCanvas::TCanvas() {
    pen_.OnChange = [this](TObject*) {
        penDirty_ = true;
    };
    brush_.OnChange = [this](TObject*) {
        brushDirty_ = true;
    };
    font_.OnChange = [this](TObject*) {
        fontDirty_ = true;
    };
}

TCanvas::~TCanvas() {
    // Puts back the context's original objects and deletes the canvas's own. The context itself is
    // not released here.
    SetHandle(nullptr);
}

HDC TCanvas::Handle() {
    // CreateHandle may fail and leave null. takeOver then lets a derived canvas reclaim a shared
    // context before drawing.
    if (!handle_) {
        CreateHandle();
    }
    if (handle_) {
        takeOver();
    }
    return handle_;
}

void TCanvas::deselect() {
    // Dirty flags are set even without a context, so the next context gets every object selected
    // afresh.
    penDirty_ = brushDirty_ = fontDirty_ = true;
    if (!handle_) {
        return;
    }
    if (oldPen_) {
        SelectObject(handle_, oldPen_);
    }
    if (oldBrush_) {
        SelectObject(handle_, oldBrush_);
    }
    if (oldFont_) {
        SelectObject(handle_, oldFont_);
    }
    // Clearing these lets the first selection into the next context record that context's
    // originals.
    oldPen_ = oldBrush_ = oldFont_ = nullptr;
}

void TCanvas::SetHandle(HDC dc) {
    if (dc == handle_) {
        return;
    }
    // The objects are deselected first, so none of them is still selected when it is deleted
    // below.
    deselect();
    for (HGDIOBJ* h :
         {reinterpret_cast<HGDIOBJ*>(&penHandle_), reinterpret_cast<HGDIOBJ*>(&brushHandle_),
          reinterpret_cast<HGDIOBJ*>(&fontHandle_)}) {
        if (*h) {
            DeleteObject(*h);
            *h = nullptr;
        }
    }
    handle_ = dc;
}

void TCanvas::requirePen() {
    // Handle() may create the context. A clean pen needs no work.
    if (!Handle() || !penDirty_) {
        return;
    }
    HPEN pen = CreatePen(penStyle(pen_.Style()), pen_.Width(), ColorToRGB(pen_.Color()));
    HGDIOBJ previous = SelectObject(handle_, pen);
    // Only the first selection's previous object is kept. Later selections return this canvas's
    // own earlier pen, which is deleted next.
    if (!oldPen_) {
        oldPen_ = previous;
    }
    if (penHandle_) {
        DeleteObject(penHandle_);
    }
    penHandle_ = pen;
    // The raster mode comes from the pen, so it is refreshed with it.
    SetROP2(handle_, rop2(pen_.Mode()));
    penDirty_ = false;
}

void TCanvas::requireBrush() {
    if (!Handle() || !brushDirty_) {
        return;
    }
    HBRUSH brush = nullptr;
    const COLORREF colour = ColorToRGB(brush_.Color());
    switch (brush_.Style()) {
    case bsSolid:
        brush = CreateSolidBrush(colour);
        break;
    case bsClear:
        // The stock null brush is not owned, so brushHandle_ stays null for it and it is never
        // deleted.
        brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        break;
    default:
        // The enum's hatch styles run in the same order as the HS_ values. Example: bsCross (6) -
        // bsHorizontal (2) = 4.
        brush = CreateHatchBrush(brush_.Style() - bsHorizontal, colour);
        break;
    }
    HGDIOBJ previous = SelectObject(handle_, brush);
    if (!oldBrush_) {
        oldBrush_ = previous;
    }
    if (brushHandle_) {
        DeleteObject(brushHandle_);
    }
    brushHandle_ = brush_.Style() == bsClear ? nullptr : brush;
    // Hatches and text backgrounds show the brush colour; a clear brush leaves them transparent.
    SetBkColor(handle_, colour);
    SetBkMode(handle_, brush_.Style() == bsClear ? TRANSPARENT : OPAQUE);
    brushDirty_ = false;
}

void TCanvas::requireFont() {
    if (!Handle()) {
        return;
    }
    // Only the font object waits for the dirty flag. The text colour is applied on every call.
    if (fontDirty_) {
        const LOGFONTW lf = font_.logFont();
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ previous = SelectObject(handle_, font);
        if (!oldFont_) {
            oldFont_ = previous;
        }
        if (fontHandle_) {
            DeleteObject(fontHandle_);
        }
        fontHandle_ = font;
        fontDirty_ = false;
    }
    SetTextColor(handle_, ColorToRGB(font_.Color()));
}

POINT TCanvas::PenPos() {
    // MoveToEx returns the previous position, so the position is read by moving to 0,0 and then
    // moving straight back.
    POINT p{0, 0};
    if (Handle()) {
        MoveToEx(handle_, 0, 0, &p);
        MoveToEx(handle_, p.x, p.y, nullptr);
    }
    return p;
}

void TCanvas::MoveTo(int x, int y) {
    if (Handle()) {
        MoveToEx(handle_, x, y, nullptr);
    }
}

void TCanvas::LineTo(int x, int y) {
    requirePen();
    requireBrush();
    ::LineTo(handle_, x, y);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    requirePen();
    requireBrush();
    ::Rectangle(handle_, left, top, right, bottom);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    requirePen();
    requireBrush();
    ::Ellipse(handle_, left, top, right, bottom);
}

void TCanvas::FillRect(const RECT& r) {
    requireBrush();
    // A clear brush has no owned handle, so fills and frames draw nothing.
    if (brush_.Style() != bsClear) {
        ::FillRect(handle_, &r, brushHandle_);
    }
}

void TCanvas::FrameRect(const RECT& r) {
    requireBrush();
    if (brush_.Style() != bsClear) {
        ::FrameRect(handle_, &r, brushHandle_);
    }
}

void TCanvas::TextOut(int x, int y, const String& text) {
    requireBrush();
    requireFont();
    ExtTextOutW(handle_, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // Moves the current position past the text, so PenPos follows it. TextWidth measures with the
    // same selected font.
    MoveToEx(handle_, x + TextWidth(text), y, nullptr);
}

void TCanvas::TextRect(const RECT& r, int x, int y, const String& text) {
    requireBrush();
    requireFont();
    // Output is clipped to r. Unless the brush is clear, r is also filled with the background
    // colour that requireBrush set.
    const UINT options = ETO_CLIPPED | (brush_.Style() == bsClear ? 0 : ETO_OPAQUE);
    ExtTextOutW(handle_, x, y, options, &r, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

SIZE TCanvas::TextExtent(const String& text) {
    requireFont();
    SIZE s{0, 0};
    GetTextExtentPoint32W(handle_, text.c_str(), static_cast<int>(text.size()), &s);
    return s;
}

int TCanvas::TextWidth(const String& text) {
    return TextExtent(text).cx;
}

int TCanvas::TextHeight(const String& text) {
    return TextExtent(text).cy;
}

void TCanvas::CopyRect(const RECT& dst, TCanvas* source, const RECT& src) {
    // Both contexts must exist. StretchBlt scales when the two rectangles differ in size.
    if (!source || !source->Handle() || !Handle()) {
        return;
    }
    StretchBlt(handle_, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top,
               source->Handle(), src.left, src.top, src.right - src.left, src.bottom - src.top,
               copyMode_);
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty()) {
        return;
    }
    // The source is the bitmap's own canvas context, with its DIB selected.
    BitBlt(handle_, x, y, bitmap->Width(), bitmap->Height(), vcl::bitmapDC(bitmap), 0, 0,
           copyMode_);
}

void TCanvas::StretchDraw(const RECT& r, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty()) {
        return;
    }
    StretchBlt(handle_, r.left, r.top, r.right - r.left, r.bottom - r.top, vcl::bitmapDC(bitmap), 0,
               0, bitmap->Width(), bitmap->Height(), copyMode_);
}

TColor TCanvas::Pixels(int x, int y) {
    const COLORREF c = GetPixel(Handle(), x, y);
    // A point GetPixel cannot read comes back as -1.
    return c == CLR_INVALID ? -1 : static_cast<TColor>(c);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
    // The colour is resolved first, so system colours work here.
    SetPixel(Handle(), x, y, ColorToRGB(color));
}

TBitmap::TBitmap() {
    // A memory context compatible with the screen. It holds the DIB once the bitmap has a size.
    dc_ = CreateCompatibleDC(nullptr);
}

TBitmap::~TBitmap() {
    // The canvas drops its objects from dc_ first, and the original bitmap goes back into dc_
    // before the DIB is deleted.
    canvas_.SetHandle(nullptr);
    if (oldBitmap_) {
        SelectObject(dc_, oldBitmap_);
    }
    DeleteDC(dc_);
    if (bitmap_) {
        DeleteObject(bitmap_);
    }
}

void TBitmap::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TBitmap*>(source)) {
        // Size and format come first, so both rows have the same RowBytes and the memcpy length
        // matches. Assigning from an empty bitmap empties this one.
        rebuild(other->width_, other->height_, other->format_);
        if (bitmap_ && other->bitmap_) {
            std::memcpy(bits_, other->bits_,
                        static_cast<std::size_t>(RowBytes()) * static_cast<std::size_t>(height_));
        }
        return;
    }
    TPersistent::Assign(source);
}

int TBitmap::RowBytes() const {
    // Rows are padded to whole 32-bit words. Example: width 10 at 24 bits is 240 bits, (240 + 31)
    // / 32 = 8 words, 32 bytes.
    return ((width_ * bitsOf(format_) + 31) / 32) * 4;
}

void TBitmap::rebuild(int width, int height, TPixelFormat format) {
    // Negative sizes clamp to zero, and a zero side leaves no DIB at all.
    width = std::max(width, 0);
    height = std::max(height, 0);
    HBITMAP fresh = nullptr;
    BYTE* bits = nullptr;
    if (width > 0 && height > 0) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } info{};
        const int bits_per_pixel = bitsOf(format);
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        // A negative height makes the DIB top-down, so row 0 is the top row, which ScanLine relies
        // on.
        info.header.biHeight = -height;
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(bits_per_pixel);
        info.header.biCompression = BI_RGB;
        if (bits_per_pixel <= 8) {
            // A grey ramp from black to white: the 1-bit case is the usual black and white pair.
            const int n = 1 << bits_per_pixel;
            info.header.biClrUsed = static_cast<DWORD>(n);
            for (int i = 0; i < n; ++i) {
                // Example: at 4 bits n is 16, so entry 1 is 17 and entry 15 is 255.
                const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
                info.colours[i] = RGBQUAD{v, v, v, 0};
            }
        }
        void* raw = nullptr;
        fresh = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info),
                                 DIB_RGB_COLORS, &raw, nullptr, 0);
        if (!fresh) {
            // Throwing here happens before the old bitmap is touched, so a failed rebuild leaves
            // the previous one in place.
            throw EOutOfResources(u"Out of system resources");
        }
        bits = static_cast<BYTE*>(raw);
    }
    // The canvas lets go of dc_'s objects before the bitmap under it changes.
    canvas_.SetHandle(nullptr);
    HDC scratch = nullptr;
    HGDIOBJ scratchOld = nullptr;
    if (fresh) {
        scratch = CreateCompatibleDC(nullptr);
        scratchOld = SelectObject(scratch, fresh);
        // The whole new area starts white. The top-left part that fits is then copied from dc_,
        // which still holds the old bitmap, and BitBlt converts between formats.
        PatBlt(scratch, 0, 0, width, height, WHITENESS);
        if (bitmap_) {
            BitBlt(scratch, 0, 0, std::min(width, width_), std::min(height, height_), dc_, 0, 0,
                   SRCCOPY);
        }
        SelectObject(scratch, scratchOld);
        DeleteDC(scratch);
    }
    // The old DIB has to leave dc_ before it is deleted.
    if (oldBitmap_) {
        SelectObject(dc_, oldBitmap_);
        oldBitmap_ = nullptr;
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
    }
    bitmap_ = fresh;
    bits_ = bits;
    width_ = width;
    height_ = height;
    format_ = format;
    if (bitmap_) {
        // Keeps dc_'s original bitmap for the destructor and the next rebuild.
        oldBitmap_ = SelectObject(dc_, bitmap_);
    }
}

void TBitmap::SetSize(int width, int height) {
    if (width != width_ || height != height_) {
        rebuild(width, height, format_);
    }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == pfDevice) {
        // pfDevice is taken as pf24bit.
        format = pf24bit;
    }
    if (format != format_) {
        rebuild(width_, height_, format);
    }
}

void* TBitmap::ScanLine(int y) const {
    if (!bits_ || y < 0 || y >= height_) {
        return nullptr;
    }
    // Example: with 32-byte rows, row 3 starts 96 bytes in.
    return bits_ + static_cast<std::ptrdiff_t>(y) * RowBytes();
}

TCanvas* TBitmap::Canvas() {
    // The canvas is attached only when pixels exist. rebuild detaches it, so the next call
    // attaches it again.
    if (bitmap_ && !canvas_.HandleAllocated()) {
        canvas_.SetHandle(dc_);
    }
    return &canvas_;
}

bool TBitmap::SaveToPng(const std::string& path) {
    // An empty bitmap answers false and writes nothing.
    return bitmap_ && platform::gdi::writePng(bitmap_, path);
}

// Draws each ring with a one-pixel solid pen, then restores the caller's pen settings. Example:
// rect {0,0,10,10} with width 2 leaves rect as {2,2,8,8}.
void Frame3D(TCanvas* canvas, RECT& rect, TColor topColor, TColor bottomColor, int width) {
    TPen* pen = canvas->Pen();
    const TColor oldColor = pen->Color();
    const int oldWidth = pen->Width();
    const TPenStyle oldStyle = pen->Style();
    pen->SetWidth(1);
    pen->SetStyle(psSolid);
    for (int i = 0; i < width; ++i) {
        const int right = rect.right - 1;
        const int bottom = rect.bottom - 1;
        pen->SetColor(topColor);
        canvas->MoveTo(rect.left, bottom);
        canvas->LineTo(rect.left, rect.top);
        canvas->LineTo(right, rect.top);
        pen->SetColor(bottomColor);
        canvas->LineTo(right, bottom);
        // LineTo leaves out its end point, so the line runs to left - 1 to colour the bottom-left
        // corner.
        canvas->LineTo(rect.left - 1, bottom);
        rect = RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    }
    pen->SetColor(oldColor);
    pen->SetWidth(oldWidth);
    pen->SetStyle(oldStyle);
}

namespace vcl {
SIZE measureText(const TFont& font, const String& text) {
    // Uses a memory context of its own, so no canvas or window is needed. The font and context are
    // released before returning.
    HDC dc = CreateCompatibleDC(nullptr);
    const LOGFONTW lf = font.logFont();
    HFONT handle = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, handle);
    SIZE size{0, 0};
    // An empty text still has the font's height.
    GetTextExtentPoint32W(dc, text.empty() ? u" " : text.c_str(),
                          text.empty() ? 1 : static_cast<int>(text.size()), &size);
    if (text.empty()) {
        size.cx = 0;
    }
    SelectObject(dc, old);
    DeleteObject(handle);
    DeleteDC(dc);
    return size;
}

HDC bitmapDC(TBitmap* bitmap) {
    return bitmap->Canvas()->Handle();
}
} // namespace vcl
