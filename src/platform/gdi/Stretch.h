#pragma once
// Which source pixels each destination pixel of a stretch takes, along one axis. Destination
// pixels are numbered in walking order (from the origin, backwards for a negative extent), and
// only the steps that can land on the surface are mapped.

#include <utility>
#include <vector>

namespace platform::gdi {

struct AxisMap {
    // The walk index of the first entry.
    long long first = 0;
    // Source coordinate sampled for each destination step.
    std::vector<int> sample;
    // For the AND / OR modes: the walk indices [first, second) of the source pixels that fall
    // onto each destination step.
    std::vector<std::pair<long long, long long>> span;

    std::size_t at(long long walk) const { return static_cast<std::size_t>(walk - first); }
};

// Steps [first, last) of a stretch from srcExtent pixels at srcStart (negative walks backwards)
// onto dstExtent pixels. `vertical` chooses the rounding of shrinking rows; spans are only
// worked out when asked for.
AxisMap mapAxis(long long srcStart, long long srcExtent, long long dstExtent, bool vertical,
                long long first, long long last, bool spans);

} // namespace platform::gdi
