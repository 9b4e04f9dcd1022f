#pragma once
// A region as a sorted list of rectangles: bands from top to bottom, rectangles left to right
// inside a band, no two touching in one band, adjacent bands with equal spans merged.

#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <vector>

namespace platform::gdi {

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r);

    static Region combine(const Region& a, const Region& b, int mode);

    const std::vector<RECT>& rects() const { return rects_; }
    bool empty() const { return rects_.empty(); }
    RECT box() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int type() const;
    bool contains(int x, int y) const;
    void offset(int dx, int dy);
    Region intersect(const RECT& r) const;
    // The pixels whose neighbours up to w across and h down all lie inside.
    Region eroded(int w, int h) const;
    friend bool operator==(const Region& a, const Region& b);

    // The union of rectangles given top to bottom.
    static Region fromRects(const std::vector<RECT>& rects);
    // One rectangle per row of the ellipse inscribed in the box, rows kept apart as GDI keeps
    // them for elliptic regions.
    // Only rows between clipTop and clipBottom are built.
    static Region ellipse(const RECT& box, int clipTop = INT32_MIN, int clipBottom = INT32_MAX);

private:
    std::vector<RECT> rects_;
};

} // namespace platform::gdi
