/*
 * Resizes a bitmap's pixels, either by copying the nearest source pixel or, for 24- and 32-bit
 * direct colour with SIZE_RESAMPLE, by a separable resample. SizeBitmap checks the request and
 * picks the method. It hands the new surface to attachSurface only after the resize succeeded, so
 * a failure leaves the record as it was. The smooth path builds per-axis weight lists with taps,
 * applies the horizontal ones to every source row, then blends those rows vertically.
 */
#include "platform/toolkit/BitmapData.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::toolkit {

namespace {

using gdi::Surface;

// Each output pixel copies the source pixel at floor(x * srcWidth / width), floor(y * srcHeight /
// height), with the products taken in 64 bits. Shrinking 4 columns to 2 picks columns 0 and 2;
// growing 4 to 10 picks 0,0,0,1,1,2,2,2,3,3.
std::shared_ptr<Surface> nearestNeighbour(const Surface& src, int width, int height) {
    auto dst = Surface::create(width, height, src.bpp(), true, src.is565());
    if (!dst) {
        return nullptr;
    }
    dst->table() = src.table();
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        columns[x] = static_cast<int>(static_cast<long long>(x) * src.width() / width);
    }
    const int bytes = src.bpp() / 8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in =
            src.row(static_cast<int>(static_cast<long long>(y) * src.height() / height));
        std::uint8_t* out = dst->row(y);
        // Whole-byte pixels are copied as bytes. Depths below 8, where bytes is 0, are read and
        // written one pixel at a time.
        if (bytes >= 1) {
            for (int x = 0; x < width; ++x) {
                std::memcpy(out + x * bytes, in + columns[x] * bytes, bytes);
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            Surface::writePixel(out, x, src.bpp(), Surface::readPixel(in, columns[x], src.bpp()));
        }
    }
    return dst;
}

// One axis of a smooth resample: each output sample is the area average of the input span it
// covers when shrinking, or the linear blend of its two neighbours when growing.
struct Tap {
    // Index of the first input sample the weights apply to; weights[k] belongs to sample first +
    // k.
    int first = 0;
    std::vector<float> weights;
};

// Builds one Tap per output sample. Shrinking 5 to 2 (scale 2.5): output 0 spans [0, 2.5) and gets
// 0.4, 0.4, 0.2 from samples 0 to 2. Output 1 spans [2.5, 5) and gets 0.2, 0.4, 0.4 from samples 2
// to 4. Each weight is coverage divided by scale, so the weights sum to 1.
std::vector<Tap> taps(int from, int to) {
    std::vector<Tap> result(static_cast<std::size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        Tap& tap = result[i];
        if (to <= from) {
            const double lo = i * scale, hi = (i + 1) * scale;
            tap.first = static_cast<int>(lo);
            // The epsilon stops a span ending exactly on a sample boundary from taking the next
            // sample at zero weight, which at the last output would be sample from.
            const int last = std::min(from - 1, static_cast<int>(hi - 1e-9));
            for (int s = tap.first; s <= last; ++s) {
                const double cover = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
                tap.weights.push_back(static_cast<float>(cover / scale));
            }
        } else {
            // Growing 2 to 4 (scale 0.5) puts centres at -0.25 (clamped to 0), 0.25, 0.75 and
            // 1.25. These give weights {1,0}, {0.75,0.25}, {0.25,0.75} and, with no sample after
            // the last, {1}.
            const double centre = std::max(0.0, (i + 0.5) * scale - 0.5);
            tap.first = std::min(static_cast<int>(centre), from - 1);
            const float t = static_cast<float>(centre - tap.first);
            if (tap.first + 1 < from) {
                tap.weights = {1.0f - t, t};
            } else {
                tap.weights = {1.0f};
            }
        }
    }
    return result;
}

// Each byte is treated as its own channel, so a 32-bit alpha byte is averaged like colour. The
// buffer wide holds width * channels floats for every source row before the vertical pass mixes
// them.
std::shared_ptr<Surface> resample(const Surface& src, int width, int height) {
    const int channels = src.bpp() / 8;
    auto dst = Surface::create(width, height, src.bpp(), true);
    if (!dst) {
        return nullptr;
    }
    const std::vector<Tap> across = taps(src.width(), width);
    const std::vector<Tap> down = taps(src.height(), height);
    const std::size_t rowSamples = static_cast<std::size_t>(width) * channels;
    std::vector<float> wide(rowSamples * static_cast<std::size_t>(src.height()));
    for (int y = 0; y < src.height(); ++y) {
        const std::uint8_t* in = src.row(y);
        float* out = wide.data() + rowSamples * y;
        for (int x = 0; x < width; ++x) {
            const Tap& tap = across[x];
            for (int c = 0; c < channels; ++c) {
                float sum = 0;
                for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                    sum += tap.weights[k] * in[(tap.first + k) * channels + c];
                }
                out[x * channels + c] = sum;
            }
        }
    }
    std::vector<float> line(rowSamples);
    for (int y = 0; y < height; ++y) {
        const Tap& tap = down[y];
        std::fill(line.begin(), line.end(), 0.0f);
        for (std::size_t k = 0; k < tap.weights.size(); ++k) {
            const float* in = wide.data() + rowSamples * (tap.first + k);
            for (std::size_t i = 0; i < rowSamples; ++i) {
                line[i] += tap.weights[k] * in[i];
            }
        }
        std::uint8_t* out = dst->row(y);
        for (std::size_t i = 0; i < rowSamples; ++i) {
            // Adding 0.5 rounds to nearest, and the clamp keeps float error from wrapping past 0
            // or 255.
            out[i] = static_cast<std::uint8_t>(std::clamp(line[i] + 0.5f, 0.0f, 255.0f));
        }
    }
    return dst;
}

} // namespace

} // namespace platform::toolkit

int SizeBitmap(pBITMAPHANDLE bitmap, LONG width, LONG height, UINT flags) {
    using namespace platform::toolkit;
    BitmapData* data = dataOf(bitmap);
    if (!data || width < 1 || height < 1 || width > maxSide || height > maxSide) {
        return ERROR_INVALID_ARGUMENT;
    }
    const platform::gdi::Surface& src = *data->surface;
    // Blending table indices or packed 16-bit words would invent colours; those stay sampled.
    const bool smooth = (flags & SIZE_RESAMPLE) && (src.bpp() == 24 || src.bpp() == 32);
    std::shared_ptr<platform::gdi::Surface> resized;
    // The resize runs inside guarded, whose result is returned. A null surface from either method
    // becomes ERROR_NO_MEMORY.
    const int result = guarded([&] {
        resized = smooth ? resample(src, width, height) : nearestNeighbour(src, width, height);
        return resized ? SUCCESS : ERROR_NO_MEMORY;
    });
    if (result != SUCCESS) {
        return result;
    }
    const LONG kind = bitmap->AllocationKind;
    attachSurface(bitmap, std::move(resized), kind);
    return SUCCESS;
}
