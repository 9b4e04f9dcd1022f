#pragma once
// Which source pixels each destination pixel of a stretch takes, along one axis.

#include <vector>

namespace platform::gdi {

struct AxisMap {
    // Source coordinate sampled for each destination step, in walking order.
    std::vector<int> sample;
    // For the AND / OR modes: the first and one-past-last walk index of the source pixels that
    // fall onto each destination step.
    std::vector<std::pair<int, int>> span;
};

// `vertical` chooses the rounding of shrinking rows; `srcStart`/`srcExtent` may walk backwards.
AxisMap mapAxis(int srcStart, int srcExtent, int dstExtent, bool vertical);

} // namespace platform::gdi
