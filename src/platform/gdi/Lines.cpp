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
    const Pattern p = solidPattern(value);
    applyRun(dc_.surface(), y, x, x + 1, code_, nullptr, &p);
}

void PenDrawer::styled(int x, int y) {
    if (dashes_.empty()) {
        plot(x, y, value_);
        return;
    }
    int period = 0;
    for (int d : dashes_) {
        period += d;
    }
    int at = styleStep_ % period;
    std::size_t i = 0;
    while (at >= dashes_[i]) {
        at -= dashes_[i++];
    }
    ++styleStep_;
    if (i % 2 == 0) {
        plot(x, y, value_);
    } else if (opaqueGaps_) {
        plot(x, y, bkValue_);
    }
}

std::vector<POINT> linePixels(POINT a, POINT b) {
    std::vector<POINT> out;
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) {
        return out;
    }
    // Pixels are chosen from the end with the smaller major coordinate so that a line and its
    // reverse cover the same pixels.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const bool reversed = xMajor ? dx < 0 : dy < 0;
    const POINT from = reversed ? b : a;
    const int mx = reversed ? -dx : dx, my = reversed ? -dy : dy;
    std::vector<POINT> all(static_cast<std::size_t>(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        const int major = k;
        const int num = k * (xMajor ? my : mx);
        // Round half down along the minor axis.
        const int den = steps;
        const int minor =
            num >= 0 ? (2 * num + den - 1) / (2 * den) : -((-2 * num + den) / (2 * den));
        all[k] =
            xMajor ? POINT{from.x + major, from.y + minor} : POINT{from.x + minor, from.y + major};
    }
    if (reversed) {
        std::reverse(all.begin(), all.end());
    }
    all.pop_back();
    return all;
}

void PenDrawer::segment(POINT a, POINT b) {
    for (const POINT& p : linePixels(a, b)) {
        styled(p.x, p.y);
    }
}

void PenDrawer::polyline(const std::vector<POINT>& points, bool closed) {
    if (style_ == PS_NULL || points.size() < 2) {
        return;
    }
    if (wide()) {
        fillArea(dc_, widePath(points, closed), code_, solidPattern(value_));
        return;
    }
    styleStep_ = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        segment(points[i], points[i + 1]);
    }
}

Region PenDrawer::widePath(const std::vector<POINT>& points, bool) const {
    const double r = (width_ - 1) / 2.0;
    const int reach = static_cast<int>(std::ceil(r)) + 1;
    std::vector<RECT> rows;
    auto covered = [&](int x, int y) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double px = x - points[i].x, py = y - points[i].y;
            if (px * px + py * py <= r * r + 1e-9) {
                return true;
            }
            if (i + 1 == points.size()) {
                break;
            }
            const double sx = points[i + 1].x - points[i].x, sy = points[i + 1].y - points[i].y;
            const double len2 = sx * sx + sy * sy;
            if (len2 == 0) {
                continue;
            }
            const double t = (px * sx + py * sy) / len2;
            if (t < 0 || t > 1) {
                continue;
            }
            const double cross = px * sy - py * sx;
            if (cross * cross <= r * r * len2 + 1e-9) {
                return true;
            }
        }
        return false;
    };
    LONG left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (const POINT& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    for (int y = top - reach; y <= bottom + reach; ++y) {
        int start = 0;
        bool in = false;
        for (int x = left - reach; x <= right + reach + 1; ++x) {
            const bool c = x <= right + reach && covered(x, y);
            if (c && !in) {
                start = x;
            } else if (!c && in) {
                rows.push_back(RECT{start, y, x, y + 1});
            }
            in = c;
        }
    }
    return Region::fromRects(std::move(rows));
}

} // namespace platform::gdi

using namespace platform::gdi;

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        return nullptr;
    }
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    pen->width = width < 1 ? 1 : width;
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
    pen.polyline({POINT{from.x + org.x, from.y + org.y}, POINT{x + org.x, y + org.y}}, false);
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
        p.x += org.x;
        p.y += org.y;
    }
    PenDrawer(*context).polyline(device, false);
    return TRUE;
}
