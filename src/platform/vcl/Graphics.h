#pragma once
// Drawing objects over the raster engine: colours, pens, brushes, fonts, the canvas that draws
// with them on a device context, and memory bitmaps with direct row access.

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Classes.h"

#include <cstdint>

using TColor = std::int32_t;

// System colours carry the high bit and the COLOR_ index, resolved by ColorToRGB.
inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;

// The colour word the raster engine takes: system colours resolved, others unchanged.
COLORREF ColorToRGB(TColor color);

class EOutOfResources : public Exception {
    using Exception::Exception;
};

class TGraphicsObject : public TPersistent {
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TFont : public TGraphicsObject {
public:
    String ClassName() const override { return u"TFont"; }
    void Assign(const TPersistent* source) override;

    const String& Name() const { return name_; }
    void SetName(const String& name);
    // Negative heights are character heights in pixels, as the form resources store them.
    int Height() const { return height_; }
    void SetHeight(int height);
    // Points at 96 pixels per inch.
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);

    LOGFONTW logFont() const;
    bool operator==(const TFont& other) const;

private:
    String name_ = u"MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_ = 0;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class TPen : public TGraphicsObject {
public:
    String ClassName() const override { return u"TPen"; }
    void Assign(const TPersistent* source) override;
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode mode);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

class TBrush : public TGraphicsObject {
public:
    String ClassName() const override { return u"TBrush"; }
    void Assign(const TPersistent* source) override;
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

class TBitmap;

// Draws with its pen, brush and font on a device context it is given (a control's, during
// painting) or owns (a bitmap's). The GDI objects are made when a drawing call needs them.
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    String ClassName() const override { return u"TCanvas"; }

    // A canvas without a context asks for one first (a control's canvas outside painting).
    HDC Handle();
    // Deselects this canvas's objects from the old context before taking the new one.
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return handle_ != nullptr; }
    // Puts back the objects the context had before this canvas selected its own; the next
    // drawing call selects them again.
    void deselect();

    TPen* Pen() { return &pen_; }
    TBrush* Brush() { return &brush_; }
    TFont* Font() { return &font_; }
    DWORD CopyMode() const { return copyMode_; }
    void SetCopyMode(DWORD rop) { copyMode_ = rop; }
    POINT PenPos();

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void FillRect(const RECT& r);
    void FrameRect(const RECT& r);
    void TextOut(int x, int y, const String& text);
    void TextRect(const RECT& r, int x, int y, const String& text);
    int TextWidth(const String& text);
    int TextHeight(const String& text);
    SIZE TextExtent(const String& text);
    void CopyRect(const RECT& dst, TCanvas* source, const RECT& src);
    void Draw(int x, int y, TBitmap* bitmap);
    void StretchDraw(const RECT& r, TBitmap* bitmap);
    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);

protected:
    virtual void CreateHandle() {}
    // Called before every drawing call, for canvases that share a context with others.
    virtual void takeOver() {}

private:
    void requirePen();
    void requireBrush();
    void requireFont();

    HDC handle_ = nullptr;
    TPen pen_;
    TBrush brush_;
    TFont font_;
    DWORD copyMode_ = SRCCOPY;
    HPEN penHandle_ = nullptr;
    HBRUSH brushHandle_ = nullptr;
    HFONT fontHandle_ = nullptr;
    HGDIOBJ oldPen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    bool penDirty_ = true;
    bool brushDirty_ = true;
    bool fontDirty_ = true;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// A device-independent bitmap in memory with a canvas on it. New bitmaps are 24 bits, white.
class TBitmap : public TPersistent {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    String ClassName() const override { return u"TBitmap"; }
    void Assign(const TPersistent* source) override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    // Keeps the pixels that still fit; new area is white.
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return format_; }
    void SetPixelFormat(TPixelFormat format);
    // Row y from the top; null outside the bitmap.
    void* ScanLine(int y) const;
    int RowBytes() const;
    TCanvas* Canvas();
    HBITMAP Handle() const { return bitmap_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    bool SaveToPng(const std::string& path);

private:
    void rebuild(int width, int height, TPixelFormat format);

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pf24bit;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    BYTE* bits_ = nullptr;
    TCanvas canvas_;
};

// Draws a frame `width` pixels wide: top and left edges in one colour, bottom and right in the
// other, shrinking the rectangle past it.
void Frame3D(TCanvas* canvas, RECT& rect, TColor topColor, TColor bottomColor, int width);

namespace vcl {
// The size of a text in a font, without a canvas to draw on.
SIZE measureText(const TFont& font, const String& text);
// Selects a bitmap's pixels as a surface for a blit source; the caller does not release it.
HDC bitmapDC(TBitmap* bitmap);
} // namespace vcl
