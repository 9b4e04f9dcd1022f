#include "platform/gdi/Stretch.h"

#include "platform/gdi/Blit.h"
#include "platform/gdi/Colour.h"
#include "platform/gdi/FastPaths.h"
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::gdi {

namespace {

long long sampleAt(long long i, long long sw, long long dw, bool vertical) {
    if (sw <= dw) {
        return ((2 * i + 1) * sw - 1) / (2 * dw);
    }
    if (vertical) {
        return (2 * i * sw + dw) / (2 * dw);
    }
    // Shrinking across takes the last pixel of each span.
    return dw == 1 ? sw - 2 : ((2 * i + 2) * sw - dw) / (2 * dw);
}

} // namespace

AxisMap mapAxis(int srcStart, int srcExtent, int dstExtent, bool vertical) {
    AxisMap m;
    const long long sw = std::llabs(srcExtent), dw = std::llabs(dstExtent);
    const int step = srcExtent < 0 ? -1 : 1;
    m.sample.resize(static_cast<std::size_t>(dw));
    m.span.resize(static_cast<std::size_t>(dw));
    for (long long i = 0; i < dw; ++i) {
        const long long j = sampleAt(i, sw, dw, vertical);
        m.sample[i] = srcStart + step * static_cast<int>(j);
        if (sw <= dw) {
            m.span[i] = {static_cast<int>(j), static_cast<int>(j) + 1};
        } else {
            // Spans split the source at the rounded multiples of sw / dw.
            const auto edge = [&](long long k) {
                return static_cast<int>(k == dw ? sw : (2 * k * sw + dw) / (2 * dw));
            };
            m.span[i] = {i == 0 ? 0 : edge(i), edge(i + 1)};
        }
    }
    return m;
}

namespace {

using Taps = std::vector<std::vector<std::pair<int, double>>>;

// HALFTONE weights along one axis: bilinear where the axis grows, area averages where it shrinks.
Taps halftoneTaps(int srcStart, int srcExtent, int dstExtent) {
    const int sw = std::abs(srcExtent), dw = std::abs(dstExtent);
    const int step = srcExtent < 0 ? -1 : 1;
    Taps taps(static_cast<std::size_t>(dw));
    for (int i = 0; i < dw; ++i) {
        auto& t = taps[static_cast<std::size_t>(i)];
        if (sw <= dw) {
            const double pos = static_cast<double>(i) * sw / dw;
            const int j0 = static_cast<int>(std::floor(pos));
            const double f = pos - j0;
            const int a = std::clamp(j0, 0, sw - 1), b = std::clamp(j0 + 1, 0, sw - 1);
            t.emplace_back(srcStart + step * a, 1 - f);
            t.emplace_back(srcStart + step * b, f);
            continue;
        }
        const double from = static_cast<double>(i) * sw / dw,
                     to = static_cast<double>(i + 1) * sw / dw;
        for (int j = static_cast<int>(from); j < to; ++j) {
            const double cover = std::min<double>(j + 1, to) - std::max<double>(j, from);
            if (cover > 0) {
                t.emplace_back(srcStart + step * j, cover);
            }
        }
    }
    return taps;
}

void halftone(const BlitSetup& setup, const Region& target, int x, int y, int width, int height,
              int sx, int sy, int sw, int sh) {
    const Surface& source = *setup.srcSurface;
    Surface& out = setup.dst->surface();
    const Taps cols = halftoneTaps(sx, sw, width), rows = halftoneTaps(sy, sh, height);
    Rgb mono[2];
    if (source.monoDdb()) {
        mono[0] = resolveColour(setup.dst->state, setup.dst->state.textColour);
        mono[1] = resolveColour(setup.dst->state, setup.dst->state.bkColour);
    }
    const Pattern* pattern = ropUsesPattern(setup.code) ? &setup.pattern : nullptr;
    std::vector<std::uint32_t> values;
    for (const RECT& r : target.rects()) {
        values.resize(static_cast<std::size_t>(r.right - r.left));
        for (int py = r.top; py < r.bottom; ++py) {
            const auto& rowTaps = rows[static_cast<std::size_t>(height > 0 ? py - y : y - py)];
            for (int px = r.left; px < r.right; ++px) {
                const auto& colTaps = cols[static_cast<std::size_t>(width > 0 ? px - x : x - px)];
                double sum[3] = {0, 0, 0}, weight = 0;
                for (const auto& [qy, wy] : rowTaps) {
                    for (const auto& [qx, wx] : colTaps) {
                        if (qx < 0 || qy < 0 || qx >= source.width() || qy >= source.height()) {
                            continue;
                        }
                        const std::uint32_t v = source.get(qx, qy);
                        const Rgb c = source.monoDdb() ? mono[v & 1] : source.colour(v);
                        const double w = wx * wy;
                        sum[0] += w * c.r;
                        sum[1] += w * c.g;
                        sum[2] += w * c.b;
                        weight += w;
                    }
                }
                Rgb c;
                if (weight > 0) {
                    const auto channel = [&](double v) {
                        return static_cast<BYTE>(std::clamp(std::lround(v / weight), 0l, 255l));
                    };
                    c = Rgb{channel(sum[0]), channel(sum[1]), channel(sum[2])};
                }
                values[static_cast<std::size_t>(px - r.left)] = exactValue(out, c);
            }
            applyRun(out, py, r.left, r.right, setup.code, values.data(), pattern);
        }
    }
}

} // namespace

} // namespace platform::gdi

using namespace platform::gdi;

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int sw,
                int sh, DWORD rop) {
    const std::uint8_t code = ropIndex(rop);
    if (!ropUsesSource(code)) {
        return PatBlt(dst, x, y, width, height, rop);
    }
    auto dstDc = find<DeviceContext>(dst);
    auto srcDc = find<DeviceContext>(src);
    if (!dstDc || !srcDc) {
        return FALSE;
    }
    if (width == 0 || height == 0 || sw == 0 || sh == 0) {
        return FALSE;
    }
    BlitSetup setup(dstDc, srcDc, code);
    if (ropUsesPattern(code) && setup.pattern.null) {
        return TRUE;
    }
    const POINT dOrg = dstDc->state.viewportOrigin;
    const POINT sOrg = srcDc->state.viewportOrigin;
    x += dOrg.x;
    y += dOrg.y;
    const AxisMap cols = mapAxis(sx + sOrg.x, sw, width, false);
    const AxisMap rows = mapAxis(sy + sOrg.y, sh, height, true);
    const int mode = dstDc->state.stretchMode;
    const bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
    const Surface& source = *setup.srcSurface;
    Surface& out = dstDc->surface();
    const RECT area{width > 0 ? x : x + width + 1, height > 0 ? y : y + height + 1,
                    width > 0 ? x + width : x + 1, height > 0 ? y + height : y + 1};
    const Region target = dstDc->drawable().intersect(area);
    const int sxStep = sw < 0 ? -1 : 1, syStep = sh < 0 ? -1 : 1;
    const int sx0 = sx + sOrg.x, sy0 = sy + sOrg.y;
    auto inSource = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < source.width() && py < source.height();
    };
    // Reads the source value that lands on walk step (i, j), combining spans when asked to.
    auto read = [&](std::size_t i, std::size_t j, bool& ok) -> std::uint32_t {
        if (!combine) {
            ok = inSource(cols.sample[i], rows.sample[j]);
            return ok ? source.get(cols.sample[i], rows.sample[j]) : 0;
        }
        std::uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
        ok = false;
        for (int b = rows.span[j].first; b < rows.span[j].second; ++b) {
            for (int a = cols.span[i].first; a < cols.span[i].second; ++a) {
                const int px = sx0 + sxStep * a, py = sy0 + syStep * b;
                if (!inSource(px, py)) {
                    continue;
                }
                ok = true;
                const std::uint32_t v = source.get(px, py);
                acc = mode == BLACKONWHITE ? acc & v : acc | v;
            }
        }
        return acc & source.valueMask();
    };
    std::vector<std::uint32_t> values;
    const Pattern* pattern = ropUsesPattern(code) ? &setup.pattern : nullptr;
    if (mode == HALFTONE) {
        halftone(setup, target, x, y, width, height, sx0, sy0, sw, sh);
        return TRUE;
    }
    const bool merges =
        combine && (std::abs(sw) > std::abs(width) || std::abs(sh) > std::abs(height));
    for (const RECT& r : target.rects()) {
        if (!merges && fastStretch(setup, out, r, source, cols.sample, rows.sample, x, y, width < 0,
                                   height < 0)) {
            continue;
        }
        values.resize(static_cast<std::size_t>(r.right - r.left));
        for (int py = r.top; py < r.bottom; ++py) {
            const auto j = static_cast<std::size_t>(height > 0 ? py - y : y - py);
            int runStart = r.left;
            for (int px = r.left; px <= r.right; ++px) {
                bool ok = false;
                std::uint32_t v = 0;
                if (px < r.right) {
                    v = read(static_cast<std::size_t>(width > 0 ? px - x : x - px), j, ok);
                }
                if (ok) {
                    values[px - runStart] = (*setup.map)(v);
                    continue;
                }
                if (px > runStart) {
                    applyRun(out, py, runStart, px, code, values.data(), pattern);
                }
                runStart = px + 1;
            }
        }
    }
    return TRUE;
}
