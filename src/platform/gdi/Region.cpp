/*
 * Keeps a region as rectangles grouped into horizontal bands stored top to bottom, and combines
 * two regions band by band. combine collects every top and bottom edge of both, asks spansAt for
 * each region's spans at each edge, merges them with combineSpans and passes the result to
 * appendBand, which joins it to the band above when they match. fromRects and eroded are built on
 * combine, while ellipse, intersect and offset edit the rectangles directly.
 */
#include "platform/gdi/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;

// The spans of a region at row y, which lies inside one of its bands or none. Rows are asked
// for in increasing order; `from` remembers where the search stopped, so a sweep is linear.
Spans spansAt(const std::vector<RECT>& rects, std::size_t& from, int y) {
    while (from < rects.size() && rects[from].bottom <= y) {
        ++from;
    }
    Spans out;
    for (std::size_t i = from; i < rects.size() && rects[i].top <= y; ++i) {
        if (y < rects[i].bottom) {
            out.emplace_back(rects[i].left, rects[i].right);
        }
    }
    return out;
}

bool inside(const Spans& spans, int x) {
    for (const auto& [l, r] : spans) {
        if (l <= x && x < r) {
            return true;
        }
    }
    return false;
}

// Each piece between neighbouring edges is judged by whether its left edge lies in a and in b. For
// a = {0..4} and b = {2..6} under RGN_AND, the pieces 0..2, 2..4 and 4..6 are a-only, both and
// b-only, so only 2..4 is kept.
Spans combineSpans(const Spans& a, const Spans& b, int mode) {
    std::vector<int> edges;
    for (const auto& [l, r] : a) {
        edges.push_back(l);
        edges.push_back(r);
    }
    for (const auto& [l, r] : b) {
        edges.push_back(l);
        edges.push_back(r);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    Spans out;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const bool ina = inside(a, edges[i]);
        const bool inb = inside(b, edges[i]);
        bool keep = false;
        switch (mode) {
        case RGN_AND:
            keep = ina && inb;
            break;
        case RGN_OR:
            keep = ina || inb;
            break;
        case RGN_XOR:
            keep = ina != inb;
            break;
        case RGN_DIFF:
            keep = ina && !inb;
            break;
        default:
            keep = ina;
            break;
        }
        if (!keep) {
            continue;
        }
        // A kept piece that starts where the last one ended lengthens it, so touching pieces
        // become one span.
        if (!out.empty() && out.back().second == edges[i]) {
            out.back().second = edges[i + 1];
        } else {
            out.emplace_back(edges[i], edges[i + 1]);
        }
    }
    return out;
}

void appendBand(std::vector<RECT>& out, std::size_t& lastBandStart, int top, int bottom,
                const Spans& spans) {
    // An empty band adds nothing and leaves a gap, so the next band cannot merge across it: its
    // top no longer meets the last band's bottom.
    if (spans.empty()) {
        return;
    }
    // Merge with the band above when it touches and has the same spans.
    if (lastBandStart < out.size() && out[lastBandStart].bottom == top &&
        out.size() - lastBandStart == spans.size()) {
        bool same = true;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const RECT& r = out[lastBandStart + i];
            same = same && r.left == spans[i].first && r.right == spans[i].second;
        }
        if (same) {
            for (std::size_t i = lastBandStart; i < out.size(); ++i) {
                out[i].bottom = bottom;
            }
            return;
        }
    }
    lastBandStart = out.size();
    for (const auto& [l, r] : spans) {
        out.push_back(RECT{l, top, r, bottom});
    }
}

} // namespace

Region::Region(const RECT& r) {
    if (r.left < r.right && r.top < r.bottom) {
        rects_.push_back(r);
    }
}

Region Region::combine(const Region& a, const Region& b, int mode) {
    if (mode == RGN_COPY) {
        // RGN_COPY ignores b; an unknown mode keeps a's spans through the default case of
        // combineSpans.
        return a;
    }
    std::vector<int> ys;
    for (const RECT& r : a.rects_) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    for (const RECT& r : b.rects_) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    std::size_t lastBand = 0, fromA = 0, fromB = 0;
    // Each pair of neighbouring edges bounds one band in which neither region changes, so the
    // spans found at its top row hold down to the next edge.
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const Spans spans =
            combineSpans(spansAt(a.rects_, fromA, ys[i]), spansAt(b.rects_, fromB, ys[i]), mode);
        appendBand(out.rects_, lastBand, ys[i], ys[i + 1], spans);
    }
    return out;
}

Region Region::fromRects(const std::vector<RECT>& rects) {
    Region all;
    for (const RECT& r : rects) {
        all = combine(all, Region(r), RGN_OR);
    }
    return all;
}

Region Region::ellipse(const RECT& box, int clipTop, int clipBottom) {
    Region out;
    const int l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    const int t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    if (l == r || t == b) {
        return out;
    }
    // Pixel centres inside the ellipse through the box's outer pixels, its half-axes a tenth of
    // a pixel short of half the box; every row keeps at least its middle pixels.
    const double cx = (l + (r - 1.0)) / 2, cy = (t + (b - 1.0)) / 2;
    const double ax = (r - static_cast<double>(l)) / 2 - 0.1;
    const double ay = (b - static_cast<double>(t)) / 2 - 0.1;
    // Only rows from clipTop up to clipBottom are built, each as its own one-pixel-high rectangle
    // that is not merged with its neighbours. For a box from 0,0 to 4,4, cx is 1.5 and ax is 1.9:
    // row 0 gets half 1.17 and covers x 1..2, and row 1 gets half 1.83 and covers x 0..3.
    for (int y = std::max(t, clipTop); y < std::min(b, clipBottom); ++y) {
        const double dy = (y - cy) / ay;
        const double half = dy * dy < 1 ? ax * std::sqrt(1 - dy * dy) : 0;
        const int x0 = std::min(static_cast<int>(std::ceil(cx - half - 1e-9)),
                                static_cast<int>(std::floor(cx)));
        const int x1 = std::max(static_cast<int>(std::floor(cx + half + 1e-9)),
                                static_cast<int>(std::ceil(cx)));
        out.rects_.push_back(RECT{x0, y, x1 + 1, y + 1});
    }
    return out;
}

RECT Region::box() const {
    if (rects_.empty()) {
        return RECT{0, 0, 0, 0};
    }
    // The front rectangle's top is already the least because rectangles are stored top to bottom,
    // so only left, right and bottom are widened.
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

int Region::type() const {
    // The count of stored rectangles decides the type, so an ellipse spanning several rows is
    // complex.
    return rects_.empty() ? NULLREGION : rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::contains(int x, int y) const {
    for (const RECT& r : rects_) {
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) {
            return true;
        }
    }
    return false;
}

void Region::offset(int dx, int dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// Clips each rectangle on its own and drops empty results; the order is kept, but bands are not
// merged again.
Region Region::intersect(const RECT& clip) const {
    Region out;
    for (const RECT& r : rects_) {
        RECT c{std::max(r.left, clip.left), std::max(r.top, clip.top),
               std::min(r.right, clip.right), std::min(r.bottom, clip.bottom)};
        if (c.left < c.right && c.top < c.bottom) {
            out.rects_.push_back(c);
        }
    }
    return out;
}

// Keeps each point p for which the region also holds p moved by every k up to w left and right and
// every k up to h up and down, as an AND of shifted copies. A 10-wide rectangle starting at x 0,
// eroded with w = 2, keeps x 2 to 7.
Region Region::eroded(int w, int h) const {
    Region inner = *this;
    // Reaching past the region's own size changes nothing more.
    const RECT b = box();
    // A copy shifted by more than the box's width or height shares no point with the original, so
    // larger values cannot change the result.
    w = static_cast<int>(std::min<long long>(w, static_cast<long long>(b.right) - b.left + 1));
    h = static_cast<int>(std::min<long long>(h, static_cast<long long>(b.bottom) - b.top + 1));
    for (int k = 1; k <= std::max(w, h); ++k) {
        for (const POINT step : {POINT{k, 0}, POINT{-k, 0}, POINT{0, k}, POINT{0, -k}}) {
            // Steps beyond an axis's own limit are skipped, so w and h act separately, and a zero
            // or negative value leaves that axis alone.
            if (std::abs(step.x) > w || std::abs(step.y) > h) {
                continue;
            }
            Region moved = *this;
            moved.offset(step.x, step.y);
            inner = combine(inner, moved, RGN_AND);
        }
    }
    return inner;
}

// Two regions are equal only when they hold the same rectangles in the same order, so the same
// area split into different rectangles compares unequal.
bool operator==(const Region& a, const Region& b) {
    if (a.rects_.size() != b.rects_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.rects_.size(); ++i) {
        const RECT& x = a.rects_[i];
        const RECT& y = b.rects_[i];
        if (x.left != y.left || x.top != y.top || x.right != y.right || x.bottom != y.bottom) {
            return false;
        }
    }
    return true;
}

} // namespace platform::gdi
