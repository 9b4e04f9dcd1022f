/*
 * Implements StretchBlt. The call resolves the raster code, hands source-free codes to PatBlt,
 * opens a BlitSetup, moves both origins into device coordinates and intersects the destination
 * rectangle with the drawable region. Stretch then walks that target: each destination pixel has a
 * walk index counted from the origin, backwards for a negative extent, and per-axis tables from
 * mapAxis or halftoneTaps are built only for the walk range of the target's bounding box. HALFTONE
 * averages weighted source colours; the other modes take one source pixel per step, or AND/OR a
 * whole span in the two mono modes when shrinking, and write rows with applyRun.
 */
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

// Growing takes the pixel under each destination centre: for sw = 2 and dw = 4, steps 0 to 3 read
// 0, 0, 1, 1. Shrinking rows rounds i * sw / dw to nearest, so for sw = 4 and dw = 2 the rows read
// 0 and 2. Shrinking across with the same sizes reads 1 and 3, the last of each two-pixel span.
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

// Coordinates stay in int range: far-away ones are clipped long before.
int clampToInt(long long v) {
    // Clamping to half the int range keeps later additions of small offsets from overflowing.
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN / 2, INT32_MAX / 2));
}

} // namespace

// Builds the sample table for walk steps [first, last) and, when spans is set, the span table as
// well; both are indexed through at().
AxisMap mapAxis(long long srcStart, long long srcExtent, long long dstExtent, bool vertical,
                long long first, long long last, bool spans) {
    AxisMap m;
    const long long sw = std::llabs(srcExtent), dw = std::llabs(dstExtent);
    const bool backwards = srcExtent < 0;
    m.first = first;
    m.sample.resize(static_cast<std::size_t>(last - first));
    int* out = m.sample.data();
    // Each sample is floor((a * i + b) / c); stepping the quotient and remainder avoids a
    // division per step, which dominates the set-up of small stretches.
    const long long c = 2 * dw;
    const long long a = 2 * sw;
    // b is the constant term of sampleAt's numerators written as a * i + b, so both loops give the
    // same samples. For example, with sw = 3 and dw = 2 across, a = 6, b = 4 and c = 4, so step 1
    // gives (6 + 4) / 4 = 2.
    const long long b = sw <= dw ? sw - 1 : vertical ? dw : 2 * sw - dw;
    // The stepped loop needs a non-negative starting numerator, where integer division matches
    // floor; negative steps and the one-pixel-wide shrink across are left to sampleAt.
    if (!(sw > dw && !vertical && dw == 1) && first >= 0) {
        long long q = (a * first + b) / c, r = (a * first + b) % c;
        const long long qStep = a / c, rStep = a % c;
        for (long long i = first; i < last; ++i) {
            *out++ = clampToInt(backwards ? srcStart - q : srcStart + q);
            q += qStep;
            r += rStep;
            if (r >= c) {
                r -= c;
                ++q;
            }
        }
    } else {
        for (long long i = first; i < last; ++i) {
            const long long j = sampleAt(i, sw, dw, vertical);
            *out++ = clampToInt(backwards ? srcStart - j : srcStart + j);
        }
    }
    if (!spans) {
        return m;
    }
    // Spans split the source at the rounded multiples of sw / dw.
    const auto edge = [&](long long k) {
        return k == dw ? sw : (2 * k * sw + dw) / (2 * dw);
    };
    m.span.resize(static_cast<std::size_t>(last - first));
    for (long long i = first; i < last; ++i) {
        const long long j = sampleAt(i, sw, dw, vertical);
        // Growing gives each step the single pixel it samples; shrinking gives it every pixel
        // between its two rounded edges.
        m.span[m.at(i)] =
            sw <= dw ? std::pair{j, j + 1} : std::pair{i == 0 ? 0 : edge(i), edge(i + 1)};
    }
    return m;
}

namespace {

// For each walk step, the source coordinates it reads and the weight of each.
struct Taps {
    long long first = 0;
    std::vector<std::vector<std::pair<int, double>>> weights;
    const std::vector<std::pair<int, double>>& at(long long walk) const {
        return weights[static_cast<std::size_t>(walk - first)];
    }
};

// HALFTONE weights along one axis: bilinear where the axis grows, area averages where it shrinks.
Taps halftoneTaps(long long srcStart, long long srcExtent, long long dstExtent, long long first,
                  long long last, int srcLimit) {
    const long long sw = std::llabs(srcExtent), dw = std::llabs(dstExtent);
    const long long step = srcExtent < 0 ? -1 : 1;
    Taps taps;
    taps.first = first;
    taps.weights.resize(static_cast<std::size_t>(last - first));
    const auto at = [&](long long j) {
        return clampToInt(srcStart + step * j);
    };
    for (long long i = first; i < last; ++i) {
        auto& t = taps.weights[static_cast<std::size_t>(i - first)];
        // Growing blends the two source pixels around i * sw / dw, clamped to the source extent:
        // for sw = 2 and dw = 4, step 1 takes pixels 0 and 1 at 0.5 each, and step 3 takes pixel 1
        // twice.
        if (sw <= dw) {
            const double pos =
                static_cast<double>(i) * static_cast<double>(sw) / static_cast<double>(dw);
            const long long j0 = static_cast<long long>(std::floor(pos));
            const double f = pos - static_cast<double>(j0);
            t.emplace_back(at(std::clamp(j0, 0ll, sw - 1)), 1 - f);
            t.emplace_back(at(std::clamp(j0 + 1, 0ll, sw - 1)), f);
            continue;
        }
        // Shrinking weights each source pixel by how much of the step's span it covers: for sw = 3
        // and dw = 2, step 0 covers 0 .. 1.5, so pixel 0 weighs 1 and pixel 1 weighs 0.5.
        const double from = static_cast<double>(i) * sw / dw,
                     to = static_cast<double>(i + 1) * sw / dw;
        // Only the part of the span inside the source is read.
        const long long lo = static_cast<long long>(from),
                        hi = static_cast<long long>(std::ceil(to));
        // inLo and inHi bound j so that srcStart + step * j stays in [0, srcLimit) for either
        // direction.
        const long long inLo = step > 0 ? -srcStart : srcStart - srcLimit + 1;
        const long long inHi = step > 0 ? srcLimit - srcStart : srcStart + 1;
        for (long long j = std::max(lo, inLo); j < std::min(hi, inHi); ++j) {
            const double cover = std::min<double>(static_cast<double>(j + 1), to) -
                                 std::max<double>(static_cast<double>(j), from);
            if (cover > 0) {
                t.emplace_back(at(j), cover);
            }
        }
    }
    return taps;
}

// Walk indices [first, last) of the destination pixels lo .. hi - 1 for a stretch from `origin`.
std::pair<long long, long long> walkRange(long long origin, long long extent, long long lo,
                                          long long hi) {
    // For origin 10 and extent -4, the pixels 7 .. 10 (lo 7, hi 11) map to walk steps [0, 4).
    return extent > 0 ? std::pair{lo - origin, hi - origin}
                      : std::pair{origin - hi + 1, origin - lo + 1};
}

// x and y are the destination origin in device coordinates, width and height its signed extents,
// and sx, sy, sw, sh the source origin and signed extents. target holds the destination pixels to
// write.
struct Stretch {
    const BlitSetup& setup;
    long long x, y, width, height, sx, sy, sw, sh;
    const Region& target;

    long long walkX(int px) const { return width > 0 ? px - x : x - px; }
    long long walkY(int py) const { return height > 0 ? py - y : y - py; }
    void halftone() const;
    void sampled() const;
};

void Stretch::halftone() const {
    const Surface& source = *setup.srcSurface;
    Surface& out = setup.dst->surface();
    const RECT box = target.box();
    const auto [c0, c1] = walkRange(x, width, box.left, box.right);
    const auto [r0, r1] = walkRange(y, height, box.top, box.bottom);
    const Taps cols = halftoneTaps(sx, sw, width, c0, c1, source.width());
    const Taps rows = halftoneTaps(sy, sh, height, r0, r1, source.height());
    Rgb mono[2];
    // On a monochrome bitmap, value 0 takes the DC's text colour and value 1 its background
    // colour.
    if (source.monoDdb()) {
        mono[0] = resolveColour(setup.dst->state, setup.dst->state.textColour);
        mono[1] = resolveColour(setup.dst->state, setup.dst->state.bkColour);
    }
    const Pattern* pattern = ropUsesPattern(setup.code) ? &setup.pattern : nullptr;
    std::vector<std::uint32_t> values;
    for (const RECT& r : target.rects()) {
        values.resize(static_cast<std::size_t>(r.right - r.left));
        for (int py = r.top; py < r.bottom; ++py) {
            const auto& rowTaps = rows.at(walkY(py));
            for (int px = r.left; px < r.right; ++px) {
                const auto& colTaps = cols.at(walkX(px));
                double sum[3] = {0, 0, 0}, weight = 0;
                for (const auto& [qy, wy] : rowTaps) {
                    for (const auto& [qx, wx] : colTaps) {
                        // Growing taps are not clipped to the surface, so taps that land off the
                        // source are skipped here.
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
                // A pixel with no tap inside the source keeps Rgb's default black.
                if (weight > 0) {
                    const auto channel = [&](double v) {
                        return static_cast<BYTE>(std::clamp(std::lround(v / weight), 0l, 255l));
                    };
                    c = Rgb{channel(sum[0]), channel(sum[1]), channel(sum[2])};
                }
                values[static_cast<std::size_t>(px - r.left)] = exactValue(out, c);
            }
            // Each row of a rectangle is converted and then written in one run.
            applyRun(out, py, r.left, r.right, setup.code, values.data(), pattern);
        }
    }
}

void Stretch::sampled() const {
    const Surface& source = *setup.srcSurface;
    Surface& out = setup.dst->surface();
    const RECT box = target.box();
    const auto [c0, c1] = walkRange(x, width, box.left, box.right);
    const auto [r0, r1] = walkRange(y, height, box.top, box.bottom);
    const int mode = setup.dst->state.stretchMode;
    // Spans are merged only in the AND/OR modes when either axis shrinks; otherwise each step
    // reads a single pixel.
    const bool merges = (mode == BLACKONWHITE || mode == WHITEONBLACK) &&
                        (std::llabs(sw) > std::llabs(width) || std::llabs(sh) > std::llabs(height));
    const AxisMap cols = mapAxis(sx, sw, width, false, c0, c1, merges);
    const AxisMap rows = mapAxis(sy, sh, height, true, r0, r1, merges);
    // The walk indices of a span that lie inside the source.
    const auto inside = [](std::pair<long long, long long> span, long long start, long long extent,
                           int limit) {
        const long long lo = extent > 0 ? -start : start - limit + 1;
        const long long hi = extent > 0 ? limit - start : start + 1;
        return std::pair{std::max(span.first, lo), std::min(span.second, hi)};
    };
    // The source value that lands on walk step (i, j), spans merged in the AND / OR modes.
    const auto read = [&](long long i, long long j, bool& ok) -> std::uint32_t {
        if (!merges) {
            const int px = cols.sample[cols.at(i)], py = rows.sample[rows.at(j)];
            ok = px >= 0 && py >= 0 && px < source.width() && py < source.height();
            return ok ? source.get(px, py) : 0;
        }
        // AND starts from all ones and OR from zero, so a 1-bit BLACKONWHITE span gives 0 as soon
        // as it holds one 0 pixel.
        std::uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
        const auto [b0, b1] = inside(rows.span[rows.at(j)], sy, sh, source.height());
        const auto [a0, a1] = inside(cols.span[cols.at(i)], sx, sw, source.width());
        // A span lying wholly outside the source yields no value, and that destination pixel is
        // skipped.
        ok = b0 < b1 && a0 < a1;
        for (long long b = b0; b < b1; ++b) {
            for (long long a = a0; a < a1; ++a) {
                const std::uint32_t v = source.get(static_cast<int>(sw > 0 ? sx + a : sx - a),
                                                   static_cast<int>(sh > 0 ? sy + b : sy - b));
                acc = mode == BLACKONWHITE ? acc & v : acc | v;
            }
        }
        return acc & source.valueMask();
    };
    const Pattern* pattern = ropUsesPattern(setup.code) ? &setup.pattern : nullptr;
    std::vector<std::uint32_t> values;
    for (const RECT& r : target.rects()) {
        // When fastStretch handles a rectangle, the general loop below is skipped for it.
        if (!merges &&
            fastStretch(setup, out, r, source, cols, rows, x, y, width < 0, height < 0)) {
            continue;
        }
        values.resize(static_cast<std::size_t>(r.right - r.left));
        for (int py = r.top; py < r.bottom; ++py) {
            const long long j = walkY(py);
            int runStart = r.left;
            // The loop runs one step past the right edge, so the last run is always flushed. A
            // pixel with no source value ends the run and is left unwritten, and the next run
            // starts after it at values[0].
            for (int px = r.left; px <= r.right; ++px) {
                bool ok = false;
                std::uint32_t v = 0;
                if (px < r.right) {
                    v = read(walkX(px), j, ok);
                }
                if (ok) {
                    // setup.map turns a source value into a destination value.
                    values[static_cast<std::size_t>(px - runStart)] = (*setup.map)(v);
                    continue;
                }
                if (px > runStart) {
                    applyRun(out, py, runStart, px, setup.code, values.data(), pattern);
                }
                runStart = px + 1;
            }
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
        // Raster codes that never read the source are passed to PatBlt with the same rectangle.
        return PatBlt(dst, x, y, width, height, rop);
    }
    if (width == 0 || height == 0 || sw == 0 || sh == 0) {
        // Any zero extent, on either side, reports failure.
        return FALSE;
    }
    const auto opened = openBlit(dst, src, code);
    if (!opened) {
        return FALSE;
    }
    const BlitSetup& setup = *opened;
    if (setup.nothingToDraw()) {
        return TRUE;
    }
    const long long dx = setup.dstX(x), dy = setup.dstY(y);
    const long long sx0 = setup.srcX(sx), sy0 = setup.srcY(sy);
    // A negative extent covers origin + extent + 1 .. origin.
    const RECT area =
        clampedRect(width > 0 ? dx : dx + width + 1, height > 0 ? dy : dy + height + 1,
                    width > 0 ? dx + width : dx + 1, height > 0 ? dy + height : dy + 1);
    // Clipping the area to the drawable region first means the tables above are sized to pixels
    // that can actually be written.
    const Region target = setup.dst->drawable().intersect(area);
    if (target.empty()) {
        return TRUE;
    }
    const Stretch stretch{setup, dx, dy, width, height, sx0, sy0, sw, sh, target};
    if (setup.dst->state.stretchMode == HALFTONE) {
        stretch.halftone();
    } else {
        stretch.sampled();
    }
    return TRUE;
}
