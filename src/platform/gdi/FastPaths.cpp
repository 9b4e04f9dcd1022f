#include "platform/gdi/FastPaths.h"

#include "platform/gdi/RasterOps.h"

#include <cstring>
#include <memory>
#include <type_traits>

namespace platform::gdi {

namespace {

bool enabled = true;

// Word-wide boolean forms of the common codes; other codes evaluate their truth table on words.
struct CopyOp {
    template <typename T> static T apply(T, T s, T) { return s; }
};
struct AndOp {
    template <typename T> static T apply(T, T s, T d) { return s & d; }
};
struct OrOp {
    template <typename T> static T apply(T, T s, T d) { return s | d; }
};
struct XorOp {
    template <typename T> static T apply(T, T s, T d) { return s ^ d; }
};
struct NotCopyOp {
    template <typename T> static T apply(T, T s, T) { return ~s; }
};
struct EraseOp {
    template <typename T> static T apply(T, T s, T d) { return s & ~d; }
};
struct NotEraseOp {
    template <typename T> static T apply(T, T s, T d) { return ~(s | d); }
};
struct MergePaintOp {
    template <typename T> static T apply(T, T s, T d) { return ~s | d; }
};
struct MergeCopyOp {
    template <typename T> static T apply(T p, T s, T) { return p & s; }
};

// Sixteen bytes at a time; GCC and clang both lower this to SSE registers.
using Vec = std::uint64_t __attribute__((vector_size(16)));

template <typename Op, bool Pattern, bool Dest> struct Rows {
    // Bytes [0, n) of dst from src and pat (laid out like dst), the first and last byte masked.
    static void run(std::uint8_t code, std::uint8_t* dst, const std::uint8_t* src,
                    const std::uint8_t* pat, std::size_t n, std::uint8_t firstMask,
                    std::uint8_t lastMask) {
        auto one = [&](std::size_t i, std::uint8_t mask) {
            const std::uint64_t v =
                eval<std::uint64_t>(code, Pattern && pat ? pat[i] : 0, src[i], Dest ? dst[i] : 0);
            dst[i] = static_cast<std::uint8_t>((dst[i] & ~mask) | (v & mask));
        };
        if (n == 1) {
            one(0, firstMask & lastMask);
            return;
        }
        // A partial first byte goes alone so that the wide loop starts on the row's alignment.
        std::size_t i = 0;
        if (firstMask != 0xFF) {
            one(0, firstMask);
            i = 1;
        }
        for (; i + 16 < n; i += 16) {
            Vec sv, pv, dv;
            std::memcpy(&sv, src + i, 16);
            if constexpr (Pattern) {
                pv = sv ^ sv;
                if (pat) {
                    std::memcpy(&pv, pat + i, 16);
                }
            }
            if constexpr (Dest) {
                std::memcpy(&dv, dst + i, 16);
            }
            dv = eval(code, Pattern ? pv : sv, sv, Dest ? dv : sv);
            std::memcpy(dst + i, &dv, 16);
        }
        for (; i + 1 < n; ++i) {
            one(i, 0xFF);
        }
        one(n - 1, lastMask);
    }
    template <typename T> static T eval(std::uint8_t code, T p, T s, T d) {
        if constexpr (std::is_void_v<Op>) {
            T r = s ^ s;
            for (int b = 0; b < 8; ++b) {
                if ((code >> b) & 1) {
                    T a = p, c = s, e = d;
                    if (!(b & 4)) {
                        a = ~a;
                    }
                    if (!(b & 2)) {
                        c = ~c;
                    }
                    if (!(b & 1)) {
                        e = ~e;
                    }
                    r |= a & c & e;
                }
            }
            return r;
        } else {
            return Op::apply(p, s, d);
        }
    }
};

using RowFn = void (*)(std::uint8_t, std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                       std::size_t, std::uint8_t, std::uint8_t);

struct OpEntry {
    std::uint8_t code;
    RowFn rows;
};

// The table of row operations, keyed by code; codes not listed take the generic evaluator.
constexpr OpEntry opTable[] = {
    {0xCC, Rows<CopyOp, false, false>::run},     {0x88, Rows<AndOp, false, true>::run},
    {0xEE, Rows<OrOp, false, true>::run},        {0x66, Rows<XorOp, false, true>::run},
    {0x33, Rows<NotCopyOp, false, false>::run},  {0x44, Rows<EraseOp, false, true>::run},
    {0x11, Rows<NotEraseOp, false, true>::run},  {0xBB, Rows<MergePaintOp, false, true>::run},
    {0xC0, Rows<MergeCopyOp, true, false>::run},
};

RowFn rowsFor(std::uint8_t code) {
    for (const OpEntry& e : opTable) {
        if (e.code == code) {
            return e.rows;
        }
    }
    return Rows<void, true, true>::run;
}

// Copies nbits bits starting at bit srcBit of src so that they start at bit `phase` of out.
void shiftBits(const std::uint8_t* src, std::size_t srcBytes, long long srcBit, int phase,
               long long nbits, std::uint8_t* out) {
    const long long outBytes = (phase + nbits + 7) / 8;
    for (long long j = 0; j < outBytes; ++j) {
        const long long bit = srcBit - phase + 8 * j;
        std::uint32_t window = 0;
        for (int k = 0; k < 2; ++k) {
            const long long b = (bit >> 3) + k;
            const std::uint32_t byte =
                b >= 0 && static_cast<std::size_t>(b) < srcBytes ? src[b] : 0u;
            window = (window << 8) | byte;
        }
        out[j] = static_cast<std::uint8_t>(window >> (8 - (bit & 7)));
    }
}

struct RowSpan {
    std::size_t firstByte;
    std::size_t bytes;
    int phase;
    std::uint8_t firstMask;
    std::uint8_t lastMask;
};

RowSpan spanOf(int bpp, int x, int w) {
    const long long start = static_cast<long long>(x) * bpp;
    const long long end = start + static_cast<long long>(w) * bpp;
    RowSpan s;
    s.firstByte = static_cast<std::size_t>(start / 8);
    s.bytes = static_cast<std::size_t>((end + 7) / 8 - start / 8);
    s.phase = static_cast<int>(start % 8);
    s.firstMask = static_cast<std::uint8_t>(0xFF >> s.phase);
    const int tail = static_cast<int>(end % 8);
    s.lastMask = tail ? static_cast<std::uint8_t>(0xFF << (8 - tail)) : 0xFF;
    return s;
}

struct Scratch {
    std::vector<std::uint8_t> src;
    std::vector<std::uint8_t> pat;
};

// The brush's pixels for one row, laid out like the destination row.
const std::uint8_t* patternRow(const BlitSetup& setup, const Surface& dst, int y, int x, int w,
                               const RowSpan& span, Scratch& scratch) {
    if (!ropUsesPattern(setup.code)) {
        return nullptr;
    }
    scratch.pat.assign(span.bytes + 8, 0);
    const int first = span.phase / dst.bpp();
    for (int i = 0; i < w; ++i) {
        Surface::writePixel(scratch.pat.data(), first + i, dst.bpp(), setup.pattern.at(x + i, y));
    }
    return scratch.pat.data();
}

bool collapsible(const BlitSetup& setup, const Surface& dst, const RECT& r, const Surface& src,
                 int sx) {
    return !ropUsesPattern(setup.code) && r.left == 0 && sx == 0 && r.right == dst.width() &&
           dst.width() == src.width() && dst.topDown() == src.topDown() &&
           static_cast<std::size_t>(dst.width()) * dst.bpp() == dst.stride() * 8;
}

void sameFormat(const BlitSetup& setup, Surface& dst, const RECT& r, const Surface& src, int sx,
                int sy) {
    const int w = r.right - r.left;
    const RowSpan d = spanOf(dst.bpp(), r.left, w);
    const RowSpan s = spanOf(src.bpp(), sx, w);
    const RowFn rows = rowsFor(setup.code);
    Scratch scratch;
    if (collapsible(setup, dst, r, src, sx)) {
        // Whole rows stored alike on both sides: one run over the block.
        const int last = r.bottom - 1;
        const bool up = dst.row(last) > dst.row(r.top);
        std::uint8_t* out = up ? dst.row(r.top) : dst.row(last);
        const std::uint8_t* in = up ? src.row(sy) : src.row(sy + last - r.top);
        const std::size_t n = dst.stride() * static_cast<std::size_t>(r.bottom - r.top);
        if (setup.code == 0xCC) {
            std::memcpy(out, in, n);
        } else {
            rows(setup.code, out, in, nullptr, n, 0xFF, 0xFF);
        }
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* out = dst.row(y) + d.firstByte;
        const std::uint8_t* in = src.row(sy + y - r.top);
        if (setup.code == 0xCC && d.phase == 0 && s.phase == 0 && dst.bpp() >= 8) {
            std::memcpy(out, in + s.firstByte, d.bytes);
            continue;
        }
        const std::uint8_t* aligned = in + s.firstByte;
        if (d.phase != s.phase) {
            scratch.src.resize(d.bytes + 8);
            shiftBits(in, src.stride(), static_cast<long long>(sx) * src.bpp(), d.phase,
                      static_cast<long long>(w) * src.bpp(), scratch.src.data());
            aligned = scratch.src.data();
        }
        rows(setup.code, out, aligned, patternRow(setup, dst, y, r.left, w, d, scratch), d.bytes,
             d.firstMask, d.lastMask);
    }
}

// 8-bit rows into 24 bits: four indices per load, four pixels per twelve bytes stored.
void expandBytes(const std::uint32_t* __restrict table, const std::uint8_t* __restrict in, int w,
                 std::uint8_t* __restrict out) {
    int i = 0;
    for (; i + 4 <= w; i += 4, out += 12) {
        std::uint32_t idx;
        std::memcpy(&idx, in + i, 4);
        const std::uint64_t a = table[idx & 255], b = table[(idx >> 8) & 255],
                            c = table[(idx >> 16) & 255];
        const std::uint32_t d = table[idx >> 24];
        const std::uint64_t low = a | (b << 24) | (c << 48);
        const std::uint32_t high = static_cast<std::uint32_t>(c >> 16) | (d << 8);
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 4);
    }
    for (; i < w; ++i, out += 3) {
        std::memcpy(out, &table[in[i]], 3);
    }
}

// 1-bit rows into 24 bits, eight pixels per source byte from a table of all 256 bytes.
struct ByteExpansion {
    std::uint8_t pixels[256][24];
    explicit ByteExpansion(const std::vector<std::uint32_t>& table) {
        for (int b = 0; b < 256; ++b) {
            for (int k = 0; k < 8; ++k) {
                const std::uint32_t v = table[(b >> (7 - k)) & 1];
                std::memcpy(&pixels[b][3 * k], &v, 3);
            }
        }
    }
};

void expandBits(const ByteExpansion& expansion, const std::uint8_t* __restrict in, int w,
                std::uint8_t* __restrict out) {
    int i = 0;
    for (; i + 8 <= w; i += 8, out += 24) {
        std::memcpy(out, expansion.pixels[in[i / 8]], 24);
    }
    if (i < w) {
        std::memcpy(out, expansion.pixels[in[i / 8]], static_cast<std::size_t>(3 * (w - i)));
    }
}

// Paletted sources through the value table: straight into the row for SRCCOPY onto whole bytes,
// else into a scratch row first.
void throughTable(const BlitSetup& setup, Surface& dst, const RECT& r, const Surface& src, int sx,
                  int sy) {
    const int w = r.right - r.left;
    const RowSpan d = spanOf(dst.bpp(), r.left, w);
    const RowFn rows = rowsFor(setup.code);
    const std::vector<std::uint32_t>& table = setup.map->table();
    const int bpp = dst.bpp(), sbpp = src.bpp();
    const bool direct = setup.code == 0xCC && bpp >= 8;
    std::unique_ptr<ByteExpansion> expansion;
    Scratch scratch;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* in = src.row(sy + y - r.top);
        if (!direct) {
            scratch.src.assign(d.bytes + 8, 0);
        }
        std::uint8_t* out = direct ? dst.row(y) + d.firstByte : scratch.src.data();
        const int first = d.phase / bpp;
        if (bpp == 24 && sbpp == 8) {
            expandBytes(table.data(), in + sx, w, out);
        } else if (bpp == 24 && sbpp == 1 && (sx & 7) == 0) {
            if (!expansion) {
                expansion = std::make_unique<ByteExpansion>(table);
            }
            expandBits(*expansion, in + sx / 8, w, out);
        } else {
            for (int i = 0; i < w; ++i) {
                Surface::writePixel(out, first + i, bpp,
                                    table[Surface::readPixel(in, sx + i, sbpp)]);
            }
        }
        if (!direct) {
            rows(setup.code, dst.row(y) + d.firstByte, scratch.src.data(),
                 patternRow(setup, dst, y, r.left, w, d, scratch), d.bytes, d.firstMask,
                 d.lastMask);
        }
    }
}

struct FastEntry {
    bool (*applies)(const BlitSetup&, const Surface& dst, const Surface& src);
    FastBlit blit;
};

bool drawsEveryPixel(const BlitSetup& setup) {
    return !ropUsesPattern(setup.code) || setup.pattern.drawn.empty();
}

constexpr FastEntry fastTable[] = {
    {[](const BlitSetup& s, const Surface& dst, const Surface& src) {
         return s.map->identity() && dst.bpp() == src.bpp() && drawsEveryPixel(s);
     },
     sameFormat},
    {[](const BlitSetup& s, const Surface&, const Surface& src) {
         return s.map->tabled() && src.bpp() <= 8 && drawsEveryPixel(s);
     },
     throughTable},
};

// Pixels of three bytes taken every `step` bytes; four-byte moves while they stay inside the row.
void copyStrided3(std::uint8_t* out, const std::uint8_t* in, long long step, int w,
                  const std::uint8_t* rowEnd) {
    int i = 0;
    const std::uint8_t* p = in;
    for (; i + 1 < w; ++i, p += step, out += 3) {
        if (p + 4 > rowEnd) {
            break;
        }
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        std::memcpy(out, &v, 4);
    }
    for (; i < w; ++i, p += step, out += 3) {
        std::memcpy(out, p, 3);
    }
}

// Pixels of three bytes from a column table; four-byte moves where the read stays in the row,
// each overlapping byte rewritten by the next pixel.
void copyGathered3(std::uint8_t* __restrict out, const std::uint8_t* __restrict in,
                   const std::uint8_t* next, const std::size_t* offsets, int w,
                   std::size_t rowBytes) {
    int i = 0;
    for (; i + 1 < w; ++i, out += 3) {
        if (offsets[i] + 4 > rowBytes) {
            break;
        }
        if ((i & 15) == 0) {
            __builtin_prefetch(next + offsets[i]);
        }
        std::uint32_t v;
        std::memcpy(&v, in + offsets[i], 4);
        std::memcpy(out, &v, 4);
    }
    for (; i < w; ++i, out += 3) {
        std::memcpy(out, in + offsets[i], 3);
    }
}

} // namespace

void enableFastPaths(bool on) {
    enabled = on;
}

bool fastPathsEnabled() {
    return enabled;
}

FastBlit findFastBlit(const BlitSetup& setup, const Surface& dst, const Surface& src) {
    if (!enabled || !setup.map) {
        return nullptr;
    }
    for (const FastEntry& e : fastTable) {
        if (e.applies(setup, dst, src)) {
            return e.blit;
        }
    }
    return nullptr;
}

bool fastStretch(const BlitSetup& setup, Surface& dst, const RECT& r, const Surface& src,
                 const AxisMap& cols, const AxisMap& rows, long long x0, long long y0, bool mirrorX,
                 bool mirrorY) {
    const auto sampleX = [&](int x) {
        return cols.sample[cols.at(mirrorX ? x0 - x : x - x0)];
    };
    const auto sampleY = [&](int y) {
        return rows.sample[rows.at(mirrorY ? y0 - y : y - y0)];
    };
    if (!enabled || setup.code != 0xCC || !setup.map || !setup.map->identity() ||
        dst.bpp() != src.bpp() || dst.bpp() < 8) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(dst.bpp() / 8);
    const int w = r.right - r.left;
    std::vector<std::size_t> offsets(static_cast<std::size_t>(w));
    for (int i = 0; i < w; ++i) {
        const int x = r.left + i;
        const int sx = sampleX(x);
        if (sx < 0 || sx >= src.width()) {
            return false;
        }
        offsets[static_cast<std::size_t>(i)] = static_cast<std::size_t>(sx) * bytes;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        const int sy = sampleY(y);
        if (sy < 0 || sy >= src.height()) {
            return false;
        }
    }
    // Whole-number shrinks sample at a fixed step.
    long long step =
        w > 1 ? static_cast<long long>(offsets[1]) - static_cast<long long>(offsets[0]) : 0;
    for (int i = 1; i < w && step; ++i) {
        if (static_cast<long long>(offsets[i]) - static_cast<long long>(offsets[i - 1]) != step) {
            step = 0;
        }
    }
    int previous = -1;
    const std::uint8_t* previousRow = nullptr;
    for (int y = r.top; y < r.bottom; ++y) {
        const int sy = sampleY(y);
        std::uint8_t* out = dst.row(y) + static_cast<std::size_t>(r.left) * bytes;
        if (sy == previous) {
            std::memcpy(out, previousRow, static_cast<std::size_t>(w) * bytes);
            continue;
        }
        const std::uint8_t* in = src.row(sy);
        switch (bytes) {
        case 1:
            for (int i = 0; i < w; ++i) {
                out[i] = in[offsets[i]];
            }
            break;
        case 2:
            for (int i = 0; i < w; ++i) {
                std::memcpy(out + 2 * i, in + offsets[i], 2);
            }
            break;
        case 3:
            if (step) {
                copyStrided3(out, in + offsets[0], step, w, in + src.stride());
            } else {
                // The next row's source pixels are fetched while this row is copied.
                const std::uint8_t* next = y + 1 < r.bottom ? src.row(sampleY(y + 1)) : in;
                copyGathered3(out, in, next, offsets.data(), w, src.stride());
            }
            break;
        default:
            for (int i = 0; i < w; ++i) {
                std::memcpy(out + 4 * i, in + offsets[i], 4);
            }
            break;
        }
        previous = sy;
        previousRow = out;
    }
    return true;
}

} // namespace platform::gdi
