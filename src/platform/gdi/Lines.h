#pragma once
// Drawing with the selected pen: cosmetic lines with their dash styles, and wide pens as filled
// paths with round joins and caps.

#include "platform/gdi/Objects.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace platform::gdi {

// Calls fn(pixel, t) for the pixels of the line from a to b (b excluded) whose major coordinate
// lies on `box`, t counting the steps from a. Returns the number of steps.
template <typename F> long long walkLine(POINT a, POINT b, const RECT& box, F&& fn) {
    const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    if (steps == 0) {
        return 0;
    }
    // Pixels are chosen from the end with the smaller major coordinate so that a line and its
    // reverse cover the same pixels.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const bool reversed = xMajor ? dx < 0 : dy < 0;
    const POINT from = reversed ? b : a;
    const long long minorDelta = reversed ? -(xMajor ? dy : dx) : (xMajor ? dy : dx);
    const auto pixel = [&](long long k) {
        const __int128 num = static_cast<__int128>(k) * minorDelta;
        const __int128 den = steps;
        // Round half down along the minor axis.
        const __int128 minor =
            num >= 0 ? (2 * num + den - 1) / (2 * den) : -((-2 * num + den) / (2 * den));
        const long long major = k;
        return xMajor ? POINT{static_cast<LONG>(from.x + major), static_cast<LONG>(from.y + minor)}
                      : POINT{static_cast<LONG>(from.x + minor), static_cast<LONG>(from.y + major)};
    };
    // Only the steps whose major coordinate lies on the box are walked; t counts from a.
    const long long start = xMajor ? a.x : a.y;
    const long long sign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const long long lo = xMajor ? box.left : box.top, hi = xMajor ? box.right : box.bottom;
    long long t0 = sign > 0 ? lo - start : start - (hi - 1);
    long long t1 = sign > 0 ? hi - start : start - lo + 1;
    t0 = std::max(t0, 0ll);
    t1 = std::min(t1, steps);
    for (long long t = t0; t < t1; ++t) {
        fn(pixel(reversed ? steps - t : t), t);
    }
    return steps;
}

class PenDrawer {
public:
    explicit PenDrawer(DeviceContext& dc);

    // Device coordinates. The dash pattern runs on across the segments.
    void polyline(const std::vector<POINT>& points);
    bool wide() const;
    int width() const { return width_; }
    int style() const { return style_; }

private:
    void segment(POINT a, POINT b);
    void styled(int x, int y, long long step);
    void plot(int x, int y, std::uint32_t value);
    Region widePath(const std::vector<POINT>& points) const;

    DeviceContext& dc_;
    Region area_;
    int style_ = PS_SOLID;
    int width_ = 1;
    std::uint8_t code_ = 0;
    std::uint32_t value_ = 0;
    std::uint32_t bkValue_ = 0;
    bool opaqueGaps_ = true;
    std::vector<int> dashes_;
    long long styleStep_ = 0;
};

} // namespace platform::gdi
