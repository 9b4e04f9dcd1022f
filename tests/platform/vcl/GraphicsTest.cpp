/*
 * Exercises bitmaps and canvases without a window. It covers scan-line addressing in each pixel
 * format and pixel writes seen through the canvas. It also covers drawing with pen, brush, copy
 * modes and text. Last comes a graphic control whose canvas, used outside Paint, draws straight
 * onto its form's surface until the control next paints.
 */
#include "VclTestSupport.h"

#include <cstring>

namespace {

using vcl_test::HeadlessTest;

TEST(BitmapTest, ScanLinesAddressRowsFromTheTopInEveryFormat) {
    struct Case {
        TPixelFormat format;
        int rowBytes; // for a width of 10
    };
    // Rows are padded to whole 4-byte words: 10 pixels take 10 bits (4 bytes), 40 bits (8 bytes),
    // 10 bytes (12), 20 bytes, 30 bytes (32) and 40 bytes.
    const Case cases[] = {{pf1bit, 4},   {pf4bit, 8},   {pf8bit, 12},
                          {pf16bit, 20}, {pf24bit, 32}, {pf32bit, 40}};
    for (const Case& c : cases) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetSize(10, 3);
        ASSERT_NE(bitmap.ScanLine(0), nullptr);
        EXPECT_EQ(bitmap.RowBytes(), c.rowBytes);
        // Row 2 lies two rows after row 0 in memory, so rows run top-down.
        EXPECT_EQ(static_cast<BYTE*>(bitmap.ScanLine(2)) - static_cast<BYTE*>(bitmap.ScanLine(0)),
                  2 * c.rowBytes);
        EXPECT_EQ(bitmap.ScanLine(3), nullptr);
        EXPECT_EQ(bitmap.ScanLine(-1), nullptr);
    }
    // Bytes written through a row are what the canvas reads at that row.
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    auto* row = static_cast<BYTE*>(bitmap.ScanLine(1));
    // The default format stores 3 bytes per pixel in blue, green, red order, so bytes 3 to 5 are
    // pixel 1.
    row[3] = 0x30; // blue, green, red of pixel 1
    row[4] = 0x20;
    row[5] = 0x10;
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), static_cast<TColor>(RGB(0x10, 0x20, 0x30)));
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clWhite); // new bitmaps are white
    // Growing keeps what was there.
    bitmap.SetSize(8, 8);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), static_cast<TColor>(RGB(0x10, 0x20, 0x30)));
    EXPECT_EQ(bitmap.Canvas()->Pixels(7, 7), clWhite);
}

TEST(BitmapTest, CanvasDrawsWithPenBrushAndCopiesBetweenBitmaps) {
    TBitmap source;
    source.SetSize(2, 2);
    TCanvas* s = source.Canvas();
    s->Brush()->SetColor(clRed);
    s->FillRect(RECT{0, 0, 2, 2});
    s->SetPixels(1, 1, clBlue);

    TBitmap target;
    target.SetSize(8, 8);
    TCanvas* t = target.Canvas();
    t->Draw(1, 1, &source);
    EXPECT_EQ(t->Pixels(1, 1), clRed);
    EXPECT_EQ(t->Pixels(2, 2), clBlue);
    // The 2x2 source is stretched to 4x4, so each source pixel fills a 2x2 block: (4,4) comes from
    // red (0,0) and (7,7) from blue (1,1).
    t->StretchDraw(RECT{4, 4, 8, 8}, &source);
    EXPECT_EQ(t->Pixels(4, 4), clRed);
    EXPECT_EQ(t->Pixels(7, 7), clBlue);
    t->SetCopyMode(NOTSRCCOPY);
    t->Draw(0, 6, &source);
    // NOTSRCCOPY inverts the source, so red 255,0,0 lands as 0,255,255.
    EXPECT_EQ(t->Pixels(0, 6), static_cast<TColor>(RGB(0, 255, 255)));

    t->Pen()->SetColor(clGreen);
    t->Brush()->SetStyle(bsClear);
    t->Rectangle(RECT{0, 0, 8, 8});
    EXPECT_EQ(t->Pixels(0, 0), clGreen);
    EXPECT_EQ(t->Pixels(7, 7), clGreen);
    EXPECT_EQ(t->Pixels(3, 3), clWhite); // a clear brush leaves the inside
    t->MoveTo(0, 3);
    t->LineTo(4, 3);
    EXPECT_EQ(t->PenPos().x, 4);
    EXPECT_EQ(t->Pixels(3, 3), clGreen);
    // The line from x 0 to x 4 colours only x 0 to 3.
    EXPECT_EQ(t->Pixels(4, 3), clWhite); // the end point is not drawn

    t->Font()->SetName(u"Verdana");
    t->Font()->SetHeight(-13);
    EXPECT_GT(t->TextWidth(u"Wide text"), t->TextWidth(u"i"));
    EXPECT_GE(t->TextHeight(u"Ag"), 13);
}

class Dot : public TGraphicControl {
public:
    explicit Dot(TComponent* owner) : TGraphicControl(owner) {}
    void Paint() override {
        Canvas()->Brush()->SetColor(clYellow);
        Canvas()->FillRect(ClientRect());
    }
};

TEST_F(HeadlessTest, CanvasOutsidePaintingDrawsAtTheControlAndIsPresented) {
    TForm* form = makeForm(100, 100);
    auto* dot = new Dot(form);
    dot->SetParent(form);
    dot->SetBounds(40, 40, 10, 10);
    Application->ProcessMessages();
    const int presents = backend->presents;
    dot->Canvas()->Brush()->SetColor(clBlue);
    // The rectangle reaches far outside the 10x10 control at 40,40, but only 40 to 49 on each axis
    // changes, as (39,39) shows.
    dot->Canvas()->FillRect(RECT{-40, -40, 60, 60}); // clipped to the control
    EXPECT_EQ(surfacePixel(form, 45, 45), RGB(0, 0, 255));
    EXPECT_EQ(surfacePixel(form, 39, 39), ColorToRGB(clBtnFace));
    Application->ProcessMessages();
    // The drawing shows on the surface at once, and the loop then presents it exactly once.
    EXPECT_EQ(backend->presents, presents + 1);
    // The next paint puts the control's own face back.
    dot->Repaint();
    EXPECT_EQ(surfacePixel(form, 45, 45), RGB(255, 255, 0));
}

} // namespace
