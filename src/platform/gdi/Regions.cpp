/*
 * Implements the GDI region calls on Region values held in RegionObject handles. The create calls
 * build a Region and register it through newRegion; CombineRgn, OffsetRgn, GetRgnBox, PtInRegion
 * and EqualRgn look handles up with find, work on the stored region and mostly report its type.
 * The painting calls go through withRegion, which hands fillArea a copy shifted by the viewport
 * origin. The clip calls store a Region in the DC state's optional clip, where an empty optional
 * means no clipping.
 */
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cmath>

using namespace platform::gdi;

namespace {

// The region is taken by value and moved into a new shared RegionObject, so temporaries from the
// callers move straight in; enter then registers the object and returns its handle.
HRGN newRegion(Region r) {
    auto object = std::make_shared<RegionObject>();
    object->region = std::move(r);
    return enter<HRGN>(object);
}

} // namespace

// Corners are swapped into order, so CreateRectRgn(10, 10, 0, 0) gives the same region as
// CreateRectRgn(0, 0, 10, 10).
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return newRegion(Region(RECT{std::min(left, right), std::min(top, bottom),
                                 std::max(left, right), std::max(top, bottom)}));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // Like the other region shapes, the right and bottom edges are outside.
    // Rows beyond any surface's reach are left out.
    constexpr int reach = 1 << 21;
    // The box handed to Region::ellipse loses one on the right and bottom, so a 0,0,10,10 request
    // builds the ellipse in 0,0,9,9.
    return newRegion(Region::ellipse(RECT{std::min(left, right), std::min(top, bottom),
                                          std::max(left, right) - 1, std::max(top, bottom) - 1},
                                     -reach, reach));
}

// The destination and first handles and the mode are checked before anything else. The second
// handle is looked up only after RGN_COPY, which ignores it. dst may be the same handle as a or b,
// because combine builds a new Region before it is assigned.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    auto out = find<RegionObject>(dst);
    auto first = find<RegionObject>(a);
    if (!out || !first || mode < RGN_AND || mode > RGN_COPY) {
        return ERROR;
    }
    if (mode == RGN_COPY) {
        out->region = first->region;
        return out->region.type();
    }
    auto second = find<RegionObject>(b);
    if (!second) {
        return ERROR;
    }
    out->region = Region::combine(first->region, second->region, mode);
    return out->region.type();
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto object = find<RegionObject>(region);
    if (!object) {
        return ERROR;
    }
    object->region.offset(dx, dy);
    return object->region.type();
}

int GetRgnBox(HRGN region, RECT* box) {
    auto object = find<RegionObject>(region);
    if (!object || !box) {
        return ERROR;
    }
    *box = object->region.box();
    return object->region.type();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto object = find<RegionObject>(region);
    return object && object->region.contains(x, y);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto first = find<RegionObject>(a);
    auto second = find<RegionObject>(b);
    if (!first || !second) {
        // A missing handle returns ERROR here, not FALSE.
        return ERROR;
    }
    return first->region == second->region;
}

namespace {

// The region arrives by value, so only the copy is moved and the stored region keeps its own
// coordinates.
Region toDevice(const DcState& state, Region r) {
    r.offset(state.viewportOrigin.x, state.viewportOrigin.y);
    return r;
}

// Returns FALSE without calling f when either handle is unknown; otherwise f sees the region
// already in device coordinates.
template <typename F> BOOL withRegion(HDC dc, HRGN region, F f) {
    auto context = find<DeviceContext>(dc);
    auto object = find<RegionObject>(region);
    if (!context || !object) {
        return FALSE;
    }
    f(*context, toDevice(context->state, object->region));
    return TRUE;
}

} // namespace

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    auto object = find<BrushObject>(brush);
    if (!object) {
        return FALSE;
    }
    return withRegion(dc, region, [&](DeviceContext& context, const Region& area) {
        // FillRgn always copies the given brush and ignores the DC's mix mode; PaintRgn below uses
        // the DC's own brush and rop2.
        fillArea(context, area, rop3FromRop2(R2_COPYPEN),
                 realiseBrush(context.state, object.get(), context.surface()));
    });
}

BOOL PaintRgn(HDC dc, HRGN region) {
    return withRegion(dc, region, [&](DeviceContext& context, const Region& area) {
        fillArea(context, area, rop3FromRop2(context.state.rop2),
                 realiseBrush(context.state, context.state.brush.get(), context.surface()));
    });
}

BOOL InvertRgn(HDC dc, HRGN region) {
    return withRegion(dc, region, [&](DeviceContext& context, const Region& area) {
        // DSTINVERT reads no pattern, so any solid pattern will do.
        fillArea(context, area, ropIndex(DSTINVERT), solidPattern(0));
    });
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    auto object = find<BrushObject>(brush);
    // Non-positive frame sizes are refused before any drawing.
    if (!object || width <= 0 || height <= 0) {
        return FALSE;
    }
    return withRegion(dc, region, [&](DeviceContext& context, const Region& area) {
        // The frame is the region minus its eroded copy, that is, the pixels that have some pixel
        // outside the region within width across or height down.
        fillArea(context, Region::combine(area, area.eroded(width, height), RGN_DIFF),
                 rop3FromRop2(R2_COPYPEN),
                 realiseBrush(context.state, object.get(), context.surface()));
    });
}

int SelectClipRgn(HDC dc, HRGN region) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return ERROR;
    }
    if (!region) {
        // A null region removes clipping altogether.
        context->state.clip.reset();
        return SIMPLEREGION;
    }
    auto object = find<RegionObject>(region);
    if (!object) {
        return ERROR;
    }
    // Clip regions are given in device units: the viewport origin does not move them.
    context->state.clip = object->region;
    return object->region.type();
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return ERROR;
    }
    const RECT r = platform::gdi::toDevice(context->state, RECT{left, top, right, bottom});
    const Surface& s = context->surface();
    // With no clip set, the intersection starts from the whole surface, so the new clip never
    // reaches past it.
    const Region current =
        context->state.clip ? *context->state.clip : Region(RECT{0, 0, s.width(), s.height()});
    context->state.clip = current.intersect(r);
    return context->state.clip->type();
}
