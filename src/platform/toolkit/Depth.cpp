/*
 * Converts a bitmap record's pixels to another depth for ChangeBitmapDepth. Depths of 16, 24 and
 * 32 go through toDirect, which repacks each pixel's colour for the new format. Depths of 1, 4 and
 * 8 go through toPalette, which takes a caller's palette, the source's own table or one built by
 * quantise, and then maps each pixel to the nearest entry. quantise keeps the exact colours when
 * there are few enough and otherwise falls back to medianCut over a 5-bit-per-channel histogram.
 * The converted surface is attached to the destination record together with the source's region
 * and allocation kind.
 */
#include "platform/gdi/Colour.h"
#include "platform/toolkit/BitmapData.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform::toolkit {

namespace {

using gdi::Rgb;
using gdi::Surface;

// Squared distance in RGB; at most 3 * 255 * 255 = 195075, well inside int.
int distance(Rgb a, const RGBQUAD& b) {
    const int dr = a.r - b.rgbRed, dg = a.g - b.rgbGreen, db = a.b - b.rgbBlue;
    return dr * dr + dg * dg + db * db;
}

// Linear search; the first of equal distances wins and an exact match ends it. With count 0 it
// returns index 0.
BYTE nearest(Rgb c, const RGBQUAD* table, int count) {
    int best = 0, bestDistance = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        const int d = distance(c, table[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) {
                break;
            }
        }
    }
    return static_cast<BYTE>(best);
}

// Red in the low byte, green next, blue above; quantise unpacks in the same order.
std::uint32_t key(Rgb c) {
    return c.r | (c.g << 8) | (c.b << 16);
}

// Median cut over a 5-bit-per-channel histogram: split the most populous box along its widest
// channel until there are `count` boxes; each box becomes its weighted mean.
std::vector<RGBQUAD> medianCut(const std::vector<std::uint32_t>& histogram, int count) {
    // cells are histogram indexes; weight is the sum of their pixel counts.
    struct Box {
        std::vector<int> cells;
        std::uint64_t weight = 0;
    };
    // A cell packs red in bits 0 to 4, green in 5 to 9 and blue in 10 to 14, the same layout
    // quantise fills.
    auto channel = [](int cell, int c) {
        return (cell >> (5 * c)) & 31;
    };
    // With an empty histogram the single empty box survives and yields one black entry.
    std::vector<Box> boxes(1);
    for (int cell = 0; cell < 32768; ++cell) {
        if (histogram[cell]) {
            boxes[0].cells.push_back(cell);
            boxes[0].weight += histogram[cell];
        }
    }
    while (static_cast<int>(boxes.size()) < count) {
        int pick = -1;
        std::uint64_t heaviest = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // Only boxes with at least two cells can split; when none is left the loop ends early
            // and the table has fewer than count entries.
            if (boxes[i].cells.size() > 1 && boxes[i].weight > heaviest) {
                heaviest = boxes[i].weight;
                pick = static_cast<int>(i);
            }
        }
        if (pick < 0) {
            break;
        }
        Box& box = boxes[pick];
        int widest = 0, widestRange = -1;
        // Ties keep the lower channel, so red wins over green and green over blue.
        for (int c = 0; c < 3; ++c) {
            int lo = 31, hi = 0;
            for (int cell : box.cells) {
                lo = std::min(lo, channel(cell, c));
                hi = std::max(hi, channel(cell, c));
            }
            if (hi - lo > widestRange) {
                widestRange = hi - lo;
                widest = c;
            }
        }
        std::sort(box.cells.begin(), box.cells.end(),
                  [&](int a, int b) { return channel(a, widest) < channel(b, widest); });
        // Walks the sorted cells until the lower part holds at least half the weight; split stays
        // between 1 and size - 1 so both halves keep cells. Weights 1, 1, 8 run off the end at 3
        // and are clamped to 2: lower {1, 1}, upper {8}.
        std::uint64_t half = 0;
        std::size_t split = 1;
        for (; split < box.cells.size(); ++split) {
            half += histogram[box.cells[split - 1]];
            if (half * 2 >= box.weight) {
                break;
            }
        }
        split = std::min(split, box.cells.size() - 1);
        Box upper;
        upper.cells.assign(box.cells.begin() + static_cast<long>(split), box.cells.end());
        box.cells.resize(split);
        box.weight = 0;
        for (int cell : box.cells) {
            box.weight += histogram[cell];
        }
        for (int cell : upper.cells) {
            upper.weight += histogram[cell];
        }
        boxes.push_back(std::move(upper));
    }
    std::vector<RGBQUAD> table;
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (int cell : box.cells) {
            for (int c = 0; c < 3; ++c) {
                // Each 5-bit level stands for the middle of its 8-value bin, so level 31 counts as
                // 252, weighted by its pixel count.
                sum[c] += static_cast<std::uint64_t>((channel(cell, c) << 3) | 4) * histogram[cell];
            }
        }
        // Guards the division for a box with no weight.
        const std::uint64_t w = std::max<std::uint64_t>(box.weight, 1);
        table.push_back(RGBQUAD{static_cast<BYTE>(sum[2] / w), static_cast<BYTE>(sum[1] / w),
                                static_cast<BYTE>(sum[0] / w), 0});
    }
    return table;
}

// The table a quantised image gets: its exact colours when there are few enough, else a median
// cut of them.
std::vector<RGBQUAD> quantise(const Surface& src, int count) {
    // Distinct colours stop being added once there are more than count, so the map holds at most
    // count + 1 keys.
    std::unordered_map<std::uint32_t, int> distinct;
    std::vector<std::uint32_t> histogram(32768, 0);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const Rgb c = src.colour(src.get(x, y));
            if (static_cast<int>(distinct.size()) <= count) {
                distinct.emplace(key(c), 0);
            }
            ++histogram[(c.r >> 3) | ((c.g >> 3) << 5) | ((c.b >> 3) << 10)];
        }
    }
    if (static_cast<int>(distinct.size()) <= count) {
        std::vector<RGBQUAD> table;
        // The map's order is unspecified, so the table is sorted by red, green, blue to be the
        // same from run to run.
        for (const auto& [k, unused] : distinct) {
            table.push_back(RGBQUAD{static_cast<BYTE>(k >> 16), static_cast<BYTE>(k >> 8),
                                    static_cast<BYTE>(k), 0});
        }
        std::sort(table.begin(), table.end(), [](const RGBQUAD& a, const RGBQUAD& b) {
            return std::tie(a.rgbRed, a.rgbGreen, a.rgbBlue) <
                   std::tie(b.rgbRed, b.rgbGreen, b.rgbBlue);
        });
        return table;
    }
    return medianCut(histogram, count);
}

// A paletted source has each table entry packed once up front; other sources pack every pixel
// through its colour.
std::shared_ptr<Surface> toDirect(const Surface& src, int bpp) {
    auto dst = Surface::create(src.width(), src.height(), bpp, true);
    if (!dst) {
        return nullptr;
    }
    std::array<std::uint32_t, 256> lookup{};
    if (src.paletted()) {
        for (std::size_t i = 0; i < src.table().size(); ++i) {
            lookup[i] = dst->packRgb(src.colour(static_cast<std::uint32_t>(i)));
        }
    }
    for (int y = 0; y < src.height(); ++y) {
        const std::uint8_t* in = src.row(y);
        std::uint8_t* out = dst->row(y);
        for (int x = 0; x < src.width(); ++x) {
            const std::uint32_t v = Surface::readPixel(in, x, src.bpp());
            Surface::writePixel(out, x, bpp,
                                src.paletted() ? lookup[v] : dst->packRgb(src.colour(v)));
        }
    }
    return dst;
}

std::shared_ptr<Surface> toPalette(const Surface& src, int bpp, const RGBQUAD* palette,
                                   int colours) {
    auto dst = Surface::create(src.width(), src.height(), bpp, true);
    if (!dst) {
        return nullptr;
    }
    const int size = static_cast<int>(dst->table().size());
    // A colours value of 0, or one above the table size, means the whole target table.
    int count = colours > 0 ? std::min(colours, size) : size;
    if (palette) {
        // Exactly as many entries as the target table holds are read from the caller's palette.
        std::copy_n(palette, size, dst->table().begin());
        for (RGBQUAD& entry : dst->table()) {
            entry.rgbReserved = 0;
        }
    } else if (src.paletted() && static_cast<int>(src.table().size()) <= count) {
        std::copy(src.table().begin(), src.table().end(), dst->table().begin());
        count = static_cast<int>(src.table().size());
    } else {
        const std::vector<RGBQUAD> table = quantise(src, count);
        std::copy(table.begin(), table.end(), dst->table().begin());
        // At least 1 so nearest always has an entry to search.
        count = std::max(1, static_cast<int>(table.size()));
    }
    const RGBQUAD* table = dst->table().data();
    if (src.paletted()) {
        // An index whose colour sits at the same place in the target keeps its value, so an image
        // given its own table comes through unchanged.
        std::array<BYTE, 256> map{};
        for (std::size_t i = 0; i < src.table().size(); ++i) {
            const Rgb c = src.colour(static_cast<std::uint32_t>(i));
            map[i] = static_cast<int>(i) < size && distance(c, table[i]) == 0
                         ? static_cast<BYTE>(i)
                         : nearest(c, table, count);
        }
        for (int y = 0; y < src.height(); ++y) {
            const std::uint8_t* in = src.row(y);
            std::uint8_t* out = dst->row(y);
            // Straight byte indexing for 8 bits to 8 bits, skipping the packed pixel helpers.
            if (src.bpp() == 8 && bpp == 8) {
                for (int x = 0; x < src.width(); ++x) {
                    out[x] = map[in[x]];
                }
                continue;
            }
            for (int x = 0; x < src.width(); ++x) {
                Surface::writePixel(out, x, bpp, map[Surface::readPixel(in, x, src.bpp())]);
            }
        }
        return dst;
    }
    // Each distinct colour is searched for once and its index cached.
    std::unordered_map<std::uint32_t, BYTE> cache;
    for (int y = 0; y < src.height(); ++y) {
        const std::uint8_t* in = src.row(y);
        std::uint8_t* out = dst->row(y);
        for (int x = 0; x < src.width(); ++x) {
            const Rgb c = src.colour(Surface::readPixel(in, x, src.bpp()));
            auto [it, added] = cache.try_emplace(key(c), 0);
            if (added) {
                it->second = nearest(c, table, count);
            }
            Surface::writePixel(out, x, bpp, it->second);
        }
    }
    return dst;
}

} // namespace

} // namespace platform::toolkit

int ChangeBitmapDepth(pBITMAPHANDLE dst, pBITMAPHANDLE src, UINT structSize, int bitsPerPixel,
                      UINT flags, const RGBQUAD* palette, void*, UINT colours, UINT, UINT) {
    using namespace platform::toolkit;
    BitmapData* data = dataOf(src);
    // dataOf gives null for an unallocated source.
    if (!data || !dst || structSize != BITMAPHANDLE_SIZE) {
        return ERROR_INVALID_ARGUMENT;
    }
    const bool toPaletteDepth = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
    const bool toDirectDepth = bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    // Depth and flag must agree: 8 bits needs CRF_TO_PALETTE and 24 needs CRF_TO_RGB; 8 with only
    // CRF_TO_RGB is rejected.
    if (!(toPaletteDepth && (flags & CRF_TO_PALETTE)) && !(toDirectDepth && (flags & CRF_TO_RGB))) {
        return ERROR_INVALID_ARGUMENT;
    }
    const platform::gdi::Surface& from = *data->surface;
    std::shared_ptr<platform::gdi::Surface> converted;
    // Converting before touching dst means a failure, including running out of memory, leaves both
    // records as they were.
    const int result = guarded([&] {
        converted = toPaletteDepth
                        ? toPalette(from, bitsPerPixel, palette, static_cast<int>(colours))
                        : toDirect(from, bitsPerPixel);
        return converted ? SUCCESS : ERROR_NO_MEMORY;
    });
    if (result != SUCCESS) {
        return result;
    }
    // A separate destination is freed and given the source's fields; clearing Data and Allocated
    // keeps it from pointing at the source's data before attachSurface gives it its own.
    if (dst != src) {
        FreeBitmap(dst);
        *dst = *src;
        dst->Data = nullptr;
        dst->Allocated = 0;
    }
    // Region and kind are read from src first because dst may be src, whose data attachSurface
    // changes; the region is then put back on dst's data.
    auto region = data->region;
    const LONG kind = src->AllocationKind;
    attachSurface(dst, std::move(converted), kind);
    dst->Data->region = std::move(region);
    return SUCCESS;
}
