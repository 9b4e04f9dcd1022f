#pragma once
// Drawing with the selected pen: cosmetic lines with their dash styles, and wide pens as filled
// paths with round joins and caps.

#include "platform/gdi/Objects.h"

#include <vector>

namespace platform::gdi {

// The pixels of a line from a to b, b excluded, in drawing order.
std::vector<POINT> linePixels(POINT a, POINT b);

class PenDrawer {
public:
    explicit PenDrawer(DeviceContext& dc);

    // Device coordinates. The dash pattern runs on across the segments.
    void polyline(const std::vector<POINT>& points, bool closed);
    bool wide() const;
    int width() const { return width_; }
    int style() const { return style_; }

private:
    void segment(POINT a, POINT b);
    void styled(int x, int y);
    void plot(int x, int y, std::uint32_t value);
    Region widePath(const std::vector<POINT>& points, bool closed) const;

    DeviceContext& dc_;
    Region area_;
    int style_ = PS_SOLID;
    int width_ = 1;
    std::uint8_t code_ = 0;
    std::uint32_t value_ = 0;
    std::uint32_t bkValue_ = 0;
    bool opaqueGaps_ = true;
    std::vector<int> dashes_;
    int styleStep_ = 0;
};

} // namespace platform::gdi
