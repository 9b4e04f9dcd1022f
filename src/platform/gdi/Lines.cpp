#include "platform/gdi/Lines.h"
#include "platform/gdi/Colour.h"
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::gdi {

namespace {

// On and off lengths of the cosmetic styles, starting with "on".
std::vector<int> dashes(int style) {
    switch (style) {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

bool inside(const Region& area, int x, int y) {
    return area.contains(x, y);
}

} // namespace

PenDrawer::PenDrawer(DeviceContext& dc) : dc_(dc), area_(dc.drawable()) {
    const PenObject& pen = *dc.state.pen;
    style_ = pen.style;
    width_ = pen.width;
    code_ = rop3FromRop2(dc.state.rop2);
    value_ = penValue(dc.state, dc.surface(), pen.colour);
    bkValue_ = penValue(dc.state, dc.surface(), dc.state.bkColour);
    opaqueGaps_ = dc.state.bkMode == OPAQUE;
    dashes_ = dashes(style_);
}

bool PenDrawer::wide() const {
    return width_ > 1 && style_ != PS_NULL;
}

void PenDrawer::plot(int x, int y, std::uint32_t value) {
    if (!inside(area_, x, y)) {
        return;
    }
    Surface& s = dc_.surface();
    std::uint8_t* row = s.row(y);
    const std::uint32_t d = Surface::readPixel(row, x, s.bpp());
    Surface::writePixel(row, x, s.bpp(), rop3(code_, value, 0, d) & s.valueMask());
}

void PenDrawer::styled(int x, int y, long long step) {
    if (dashes_.empty()) {
        plot(x, y, value_);
        return;
    }
    long long period = 0;
    for (int d : dashes_) {
        period += d;
    }
    long long at = step % period;
    std::size_t i = 0;
    while (at >= dashes_[i]) {
        at -= dashes_[i++];
    }
    if (i % 2 == 0) {
        plot(x, y, value_);
    } else if (opaqueGaps_) {
        plot(x, y, bkValue_);
    }
}

void PenDrawer::segment(POINT a, POINT b) {
    const RECT box = area_.box();
    styleStep_ +=
        walkLine(a, b, box, [&](POINT p, long long t) { styled(p.x, p.y, styleStep_ + t); });
}

void PenDrawer::polyline(const std::vector<POINT>& points) {
    if (style_ == PS_NULL || points.size() < 2) {
        return;
    }
    if (wide()) {
        fillArea(dc_, widePath(points), code_, solidPattern(value_));
        return;
    }
    styleStep_ = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        segment(points[i], points[i + 1]);
    }
}

// A wide pen is a path: each segment a quadrilateral whose sides are the line moved by w / 2
// (rounded to whole pixels, the lesser half towards the top and left), and a round disc of w
// pixels at every point for the caps and joins. Pixel centres sit on whole coordinates; a
// centre on a left or top edge is inside, on a right or bottom edge outside.
Region PenDrawer::widePath(const std::vector<POINT>& points) const {
    const int near = width_ / 2, far = width_ - near;
    std::vector<RECT> rows;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const POINT a = points[i], b = points[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        if (length == 0) {
            continue;
        }
        // The side normal pointing down (or right for horizontal runs of zero height).
        double nx = -dy / length, ny = dx / length;
        if (ny < 0 || (ny == 0 && nx < 0)) {
            nx = -nx;
            ny = -ny;
        }
        const POINT before{static_cast<LONG>(std::lround(-nx * near)),
                           static_cast<LONG>(std::lround(-ny * near))};
        const POINT after{static_cast<LONG>(std::lround(nx * far)),
                          static_cast<LONG>(std::lround(ny * far))};
        const POINT quad[4] = {{a.x + before.x, a.y + before.y},
                               {b.x + before.x, b.y + before.y},
                               {b.x + after.x, b.y + after.y},
                               {a.x + after.x, a.y + after.y}};
        LONG top = quad[0].y, bottom = quad[0].y;
        for (const POINT& q : quad) {
            top = std::min(top, q.y);
            bottom = std::max(bottom, q.y);
        }
        const RECT visible = area_.box();
        for (int y = std::max<int>(top, visible.top - 1);
             y < std::min<int>(bottom, visible.bottom + 1); ++y) {
            double lo = 1e300, hi = -1e300;
            for (int e = 0; e < 4; ++e) {
                POINT p = quad[e], q = quad[(e + 1) % 4];
                if (p.y > q.y) {
                    std::swap(p, q);
                }
                if (y < p.y || y >= q.y) {
                    continue;
                }
                const double x = p.x + static_cast<double>(y - p.y) * (q.x - p.x) / (q.y - p.y);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            const int left = static_cast<int>(std::ceil(lo - 1e-9));
            const int right = static_cast<int>(std::ceil(hi - 1e-9));
            if (left < right) {
                rows.push_back(RECT{left, y, right, y + 1});
            }
        }
    }
    Region path = Region::fromRects(rows);
    for (const POINT& p : points) {
        const RECT box{p.x - near, p.y - near, p.x - near + width_, p.y - near + width_};
        path = Region::combine(
            path,
            Region::combine(Region::ellipse(box, area_.box().top - 1, area_.box().bottom + 1),
                            Region(), RGN_OR),
            RGN_OR);
    }
    return path;
}

} // namespace platform::gdi

using namespace platform::gdi;

namespace {

// Points are kept within reach of int arithmetic; ones that far out are off every surface.
POINT devicePoint(POINT origin, long long x, long long y) {
    const RECT r = clampedRect(x + origin.x, y + origin.y, 0, 0);
    return POINT{r.left, r.top};
}

} // namespace

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        return nullptr;
    }
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    // Wider than any surface draws the same; the limit keeps path arithmetic in range.
    pen->width = std::clamp(width, 1, 1 << 20);
    pen->colour = colour;
    return enter<HPEN>(pen);
}

BOOL LineTo(HDC dc, int x, int y) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return FALSE;
    }
    const POINT org = context->state.viewportOrigin;
    const POINT from = context->state.position;
    PenDrawer pen(*context);
    pen.polyline({devicePoint(org, from.x, from.y), devicePoint(org, x, y)});
    context->state.position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    auto context = find<DeviceContext>(dc);
    if (!context || !points || count < 2) {
        return FALSE;
    }
    const POINT org = context->state.viewportOrigin;
    std::vector<POINT> device(points, points + count);
    for (POINT& p : device) {
        p = devicePoint(org, p.x, p.y);
    }
    PenDrawer(*context).polyline(device);
    return TRUE;
}
