/*
 * Draws filled rectangles and ellipses into a device context. Each call turns its logical corners
 * into device coordinates, realises a brush into a Pattern and sends Regions to fillArea with a
 * ROP3 code. FillRect and FrameRect take an explicit brush and always use PATCOPY; Rectangle and
 * Ellipse use the DC's brush, pen and rop2. Rectangle's outline comes from PenDrawer's polyline,
 * while Ellipse builds its outline as a ring of regions so that it can follow the curve at any pen
 * width.
 */
#include "platform/gdi/Colour.h"
#include "platform/gdi/Lines.h"
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cmath>

using namespace platform::gdi;

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto context = find<DeviceContext>(dc);
    auto object = find<BrushObject>(brush);
    // Returns 0 without drawing when the DC, the brush or the rectangle is missing.
    if (!context || !object || !rect) {
        return 0;
    }
    const RECT r = normalised(toDevice(context->state, *rect));
    fillArea(*context, Region(r), ropIndex(PATCOPY),
             realiseBrush(context->state, object.get(), context->surface()));
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto context = find<DeviceContext>(dc);
    auto object = find<BrushObject>(brush);
    if (!context || !object || !rect) {
        return 0;
    }
    const RECT r = normalised(toDevice(context->state, *rect));
    // An empty rectangle draws nothing and reports failure.
    if (r.left >= r.right || r.top >= r.bottom) {
        return 0;
    }
    const Region outer(r);
    // The frame is one pixel wide: a 0,0,10,5 rectangle keeps only the pixels outside 1,1,9,4.
    const Region inner(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    fillArea(*context, Region::combine(outer, inner, RGN_DIFF), ropIndex(PATCOPY),
             realiseBrush(context->state, object.get(), context->surface()));
    return 1;
}

namespace {

struct ShapeBox {
    int left, top, right, bottom;
};

// Corners in device coordinates, swapped into order.
ShapeBox box(const DcState& state, int left, int top, int right, int bottom) {
    const RECT r = toDevice(state, RECT{std::min(left, right), std::min(top, bottom),
                                        std::max(left, right), std::max(top, bottom)});
    return ShapeBox{r.left, r.top, r.right, r.bottom};
}

} // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return FALSE;
    }
    ShapeBox b = box(context->state, left, top, right, bottom);
    PenDrawer pen(*context);
    const std::uint8_t code = rop3FromRop2(context->state.rop2);
    const Pattern brush =
        realiseBrush(context->state, context->state.brush.get(), context->surface());
    if (pen.style() == PS_NULL) {
        // With no pen, the fill alone covers the box less its right column and bottom row: a
        // 0,0,10,10 box fills 0,0,9,9.
        fillArea(*context, Region(RECT{b.left, b.top, b.right - 1, b.bottom - 1}), code, brush);
        return TRUE;
    }
    if (pen.style() == PS_INSIDEFRAME && pen.wide()) {
        // An inside-frame wide pen moves every edge in by half its width, so a width of 5 moves
        // each edge 2 pixels inward.
        const int inset = pen.width() / 2;
        b = ShapeBox{b.left + inset, b.top + inset, b.right - inset, b.bottom - inset};
    }
    if (b.right <= b.left || b.bottom <= b.top) {
        // A box that the inset has emptied draws nothing but still reports success.
        return TRUE;
    }
    // The fill stops one pixel inside the outline on every side, so the pen is drawn over
    // untouched pixels.
    fillArea(*context, Region(RECT{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}), code, brush);
    // The corner points use right - 1 and bottom - 1, so the outline lies on the last pixels
    // inside the box; the fifth point closes the path.
    pen.polyline({POINT{b.left, b.top}, POINT{b.right - 1, b.top}, POINT{b.right - 1, b.bottom - 1},
                  POINT{b.left, b.bottom - 1}, POINT{b.left, b.top}});
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return FALSE;
    }
    const ShapeBox b = box(context->state, left, top, right, bottom);
    PenDrawer pen(*context);
    const std::uint8_t code = rop3FromRop2(context->state.rop2);
    const Pattern brush =
        realiseBrush(context->state, context->state.brush.get(), context->surface());
    // Rows far outside the surface are not built; the outline needs a pen's width beyond it.
    const RECT visible = context->drawable().box();
    const int reach = pen.width() + 1;
    const auto ellipse = [&](const RECT& r) {
        // Combining with nothing merges the rows into bands.
        return Region::combine(Region::ellipse(r, visible.top - reach, visible.bottom + reach),
                               Region(), RGN_OR);
    };
    const Region shape = ellipse(RECT{b.left, b.top, b.right, b.bottom});
    if (pen.style() == PS_NULL) {
        fillArea(*context, shape, code, brush);
        return TRUE;
    }
    // A wide pen is centred on the one-pixel outline, the lesser half outside it, unless it is
    // kept inside the frame.
    const int w = pen.wide() ? pen.width() : 1;
    // For a pen 5 wide, out is 2, so the outline's box grows 2 pixels on every side and the ring
    // below is 5 pixels deep.
    const int out = pen.style() == PS_INSIDEFRAME ? 0 : (w - 1) / 2;
    const Region outline = ellipse(RECT{b.left - out, b.top - out, b.right + out, b.bottom + out});
    // The brush fills the whole shape and the outline is drawn over it, so mix modes see both.
    fillArea(*context, shape, code, brush);
    // The pen colour comes from the DC's selected pen object, while PenDrawer above supplies only
    // its style and width.
    const PenObject& p = *context->state.pen;
    // The ring is the outline minus its erosion by the pen width, filled with a solid pattern of
    // the pen colour under the DC's mix mode.
    fillArea(*context, Region::combine(outline, outline.eroded(w, w), RGN_DIFF), code,
             solidPattern(penValue(context->state, context->surface(), p.colour)));
    return TRUE;
}
