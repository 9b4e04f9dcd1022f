/*
 * Draws raster operations: PatBlt combines a brush with the destination, and BitBlt also reads a
 * source context. Logical coordinates are shifted by the viewport origin in 64-bit arithmetic and
 * clamped. The target is cut to the source's extent and then to the clip by forEachTarget. Each
 * resulting rectangle goes either to a fast path chosen once for the surfaces, or row by row
 * through applyRun, which evaluates the three-operand code for every pixel. BlitSetup is built
 * first because it realises the brush and picks the source surface and value map that both paths
 * read.
 */
#include "platform/gdi/Blit.h"

#include "platform/gdi/Colour.h"
#include "platform/gdi/Convert.h"
#include "platform/gdi/FastPaths.h"
#include "platform/gdi/Raster.h"

#include <algorithm>

namespace platform::gdi {

// source holds one value per pixel starting at x0, so source[0] belongs to x0. The result is
// masked to the bits the surface's pixel value holds.
void applyRun(Surface& dst, int y, int x0, int x1, std::uint8_t code, const std::uint32_t* source,
              const Pattern* pattern) {
    std::uint8_t* row = dst.row(y);
    const int bpp = dst.bpp();
    const std::uint32_t mask = dst.valueMask();
    for (int x = x0; x < x1; ++x) {
        std::uint32_t p = 0;
        if (pattern) {
            const std::size_t i = pattern->index(x, y);
            // An empty drawn list means every pattern pixel is drawn. Otherwise unmarked pixels,
            // such as a transparent hatch's gaps, leave the destination unchanged.
            if (!pattern->drawn.empty() && !pattern->drawn[i]) {
                continue;
            }
            p = pattern->values[i];
        }
        const std::uint32_t s = source ? source[x - x0] : 0;
        const std::uint32_t d = Surface::readPixel(row, x, bpp);
        Surface::writePixel(row, x, bpp, rop3(code, p, s, d) & mask);
    }
}

void fillArea(DeviceContext& dc, const Region& area, std::uint8_t code, const Pattern& pattern) {
    if (pattern.null) {
        return;
    }
    Surface& dst = dc.surface();
    const Region target = Region::combine(area, dc.drawable(), RGN_AND);
    for (const RECT& r : target.rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            applyRun(dst, y, r.left, r.right, code, nullptr, &pattern);
        }
    }
}

RECT normalised(RECT r) {
    if (r.right < r.left) {
        // Reversed edges are swapped with a shift of one: left 10 and right 4 become 5 and 11.
        r = RECT{r.right + 1, r.top, r.left + 1, r.bottom};
    }
    if (r.bottom < r.top) {
        r = RECT{r.left, r.bottom + 1, r.right, r.top + 1};
    }
    return r;
}

RECT clampedRect(long long left, long long top, long long right, long long bottom) {
    // Clamping to plus or minus 2^30 before narrowing keeps each edge inside LONG and leaves room
    // for later sums of two edges.
    static constexpr long long limit = 1ll << 30;
    const auto clamp = [](long long v) {
        return static_cast<LONG>(std::clamp(v, -limit, limit));
    };
    return RECT{clamp(left), clamp(top), clamp(right), clamp(bottom)};
}

RECT toDevice(const DcState& state, RECT r) {
    const long long ox = state.viewportOrigin.x, oy = state.viewportOrigin.y;
    return clampedRect(r.left + ox, r.top + oy, r.right + ox, r.bottom + oy);
}

BlitSetup::BlitSetup(std::shared_ptr<DeviceContext> dstDc, std::shared_ptr<DeviceContext> srcDc,
                     std::uint8_t ropCode)
    : dst(std::move(dstDc)), src(std::move(srcDc)), code(ropCode) {
    // The brush is realised only for codes that read it; other codes leave pattern as constructed.
    if (ropUsesPattern(code)) {
        pattern = realiseBrush(dst->state, dst->state.brush.get(), dst->surface());
    }
    if (src) {
        srcSurface = src->state.bitmap->surface;
        if (srcSurface == dst->state.bitmap->surface) {
            // Reading from a copy keeps overlapping blits on one surface right.
            srcSurface = std::make_shared<Surface>(*srcSurface);
        }
        // map converts each source pixel value into a destination value for the per-pixel path.
        map.emplace(dst->state, dst->surface(), src->state, *srcSurface);
    }
}

bool BlitSetup::nothingToDraw() const {
    return ropUsesPattern(code) && pattern.null;
}

std::optional<BlitSetup> openBlit(HDC dst, HDC src, std::uint8_t code) {
    auto dstDc = find<DeviceContext>(dst);
    auto srcDc = find<DeviceContext>(src);
    if (!dstDc || !srcDc) {
        return std::nullopt;
    }
    return std::optional<BlitSetup>(std::in_place, std::move(dstDc), std::move(srcDc), code);
}

template <typename F> void forEachTarget(const DeviceContext& dc, const RECT& r, F&& f) {
    // Without a clip region the target is one rectangle: no region is built for it.
    if (!dc.state.clip) {
        const Surface& s = *dc.state.bitmap->surface;
        // Without a clip, the rectangle is cut to the surface bounds, and f is not called at all
        // when nothing is left.
        const RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
                     std::min<LONG>(r.right, s.width()), std::min<LONG>(r.bottom, s.height())};
        if (c.left < c.right && c.top < c.bottom) {
            f(c);
        }
        return;
    }
    const Region target = dc.drawable().intersect(r);
    for (const RECT& c : target.rects()) {
        f(c);
    }
}

} // namespace platform::gdi

using namespace platform::gdi;

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    const std::uint8_t code = ropIndex(rop);
    auto context = find<DeviceContext>(dc);
    // PatBlt takes no source, so a code that reads one fails.
    if (!context || ropUsesSource(code)) {
        return FALSE;
    }
    BlitSetup setup(context, nullptr, code);
    if (ropUsesPattern(code) && setup.pattern.null) {
        return TRUE;
    }
    const POINT org = context->state.viewportOrigin;
    // A negative width or height is turned into a forward rectangle by normalised after the origin
    // is added.
    const RECT r = normalised(clampedRect(
        static_cast<long long>(x) + org.x, static_cast<long long>(y) + org.y,
        static_cast<long long>(x) + org.x + width, static_cast<long long>(y) + org.y + height));
    // Codes that do not use the pattern get a one-value pattern of zero, so applyRun still has a
    // value to pass.
    fillArea(*context, Region(r), code, ropUsesPattern(code) ? setup.pattern : solidPattern(0));
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    const std::uint8_t code = ropIndex(rop);
    if (!ropUsesSource(code)) {
        return PatBlt(dst, x, y, width, height, rop);
    }
    if (width < 0 || height < 0) {
        // Negative sizes go to StretchBlt with the same size at both ends.
        return StretchBlt(dst, x, y, width, height, src, sx, sy, width, height, rop);
    }
    const auto opened = openBlit(dst, src, code);
    if (!opened) {
        return FALSE;
    }
    const BlitSetup& setup = *opened;
    if (setup.nothingToDraw()) {
        return TRUE;
    }
    // With dx 0, a source position of -5, width 20 and a source 10 wide, fromSource spans 5 to 15.
    // offX of -5 then maps those columns to source columns 0 to 10.
    const long long dx = setup.dstX(x), dy = setup.dstY(y);
    const long long sx0 = setup.srcX(sx), sy0 = setup.srcY(sy);
    DeviceContext* const dstDc = setup.dst.get();
    const Surface& source = *setup.srcSurface;
    // Only what the source holds is copied.
    const RECT fromSource = clampedRect(std::max(dx, dx - sx0), std::max(dy, dy - sy0),
                                        std::min(dx + width, dx + source.width() - sx0),
                                        std::min(dy + height, dy + source.height() - sy0));
    // Offsets from destination to source; both ends lie on their surfaces once clipped.
    const long long offX = sx0 - dx, offY = sy0 - dy;
    Surface& out = dstDc->surface();
    const FastBlit fast = findFastBlit(setup, out, source);
    // values is shared by every rectangle and resized to each one's width before use.
    std::vector<std::uint32_t> values;
    forEachTarget(*dstDc, fromSource, [&](const RECT& r) {
        const int fromX = static_cast<int>(r.left + offX), fromY = static_cast<int>(r.top + offY);
        if (fast) {
            fast(setup, out, r, source, fromX, fromY);
            return;
        }
        values.resize(static_cast<std::size_t>(r.right - r.left));
        for (int row = r.top; row < r.bottom; ++row) {
            const std::uint8_t* line = source.row(fromY + row - r.top);
            for (int col = r.left; col < r.right; ++col) {
                values[col - r.left] =
                    (*setup.map)(Surface::readPixel(line, fromX + col - r.left, source.bpp()));
            }
            // Each row is converted into values first, then combined with the pattern and
            // destination in one applyRun call.
            applyRun(out, row, r.left, r.right, code, values.data(),
                     ropUsesPattern(code) ? &setup.pattern : nullptr);
        }
    });
    return TRUE;
}
