#pragma once
// A brush realised for one destination: a tile of destination pixel values anchored at the brush
// origin, with the pixels a transparent hatch leaves alone.

#include "platform/gdi/Objects.h"

#include <vector>

namespace platform::gdi {

struct Pattern {
    bool null = true;
    int width = 1;
    int height = 1;
    POINT origin{0, 0};
    std::vector<std::uint32_t> values;
    // Empty when every pixel is drawn.
    std::vector<std::uint8_t> drawn;

    std::size_t index(int x, int y) const {
        int px = (x - origin.x) % width;
        int py = (y - origin.y) % height;
        px += px < 0 ? width : 0;
        py += py < 0 ? height : 0;
        return static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(px);
    }
    std::uint32_t at(int x, int y) const { return values[index(x, y)]; }
    bool solid() const { return values.size() == 1 && drawn.empty(); }
};

Pattern realiseBrush(const DcState& state, const BrushObject* brush, const Surface& dst);
// A one-value pattern, as pens draw.
Pattern solidPattern(std::uint32_t value);

} // namespace platform::gdi
