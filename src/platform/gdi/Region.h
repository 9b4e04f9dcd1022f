#pragma once
// A region as a sorted list of rectangles: bands from top to bottom, rectangles left to right
// inside a band, no two touching in one band, adjacent bands with equal spans merged.

#include "platform/gdi/Gdi.h"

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

    // Builds from per-row spans, top to bottom (the shape of an ellipse, say).
    static Region fromRects(std::vector<RECT> rows);

private:
    std::vector<RECT> rects_;
};

} // namespace platform::gdi
