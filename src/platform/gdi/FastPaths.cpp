#include "platform/gdi/FastPaths.h"

#include "platform/gdi/RasterOps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

bool hasWideVectors() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

// Bytes [0, n) of dst from src, 64 at a time, n a multiple of 64. The instruction's truth table
// is indexed like a ternary code's, (pattern, source, destination); the pattern is zero here.
template <std::uint8_t Code>
__attribute__((target("avx512f,avx512bw"))) void wideRows(std::uint8_t* dst,
                                                          const std::uint8_t* src, std::size_t n) {
    const __m512i zero = _mm512_setzero_si512();
    for (std::size_t i = 0; i < n; i += 64) {
        const __m512i s = _mm512_loadu_si512(src + i);
        const __m512i d = _mm512_loadu_si512(dst + i);
        _mm512_storeu_si512(dst + i, _mm512_ternarylogic_epi64(zero, s, d, Code));
    }
}

// The codes without a pattern that have a wide loop; false for others.
bool wideRun(std::uint8_t code, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    using WideFn = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t);
    static constexpr std::pair<std::uint8_t, WideFn> table[] = {
        {0x88, wideRows<0x88>}, {0xEE, wideRows<0xEE>}, {0x66, wideRows<0x66>},
        {0x33, wideRows<0x33>}, {0x44, wideRows<0x44>}, {0x11, wideRows<0x11>},
        {0xBB, wideRows<0xBB>},
    };
    for (const auto& [c, run] : table) {
        if (c == code) {
            run(dst, src, n);
            return true;
        }
    }
    return false;
}

#endif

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
#if defined(__x86_64__)
        // Long runs go 64 bytes a step where the processor allows it.
        if constexpr (!Pattern) {
            const std::size_t bulk = n - i > 256 ? (n - i - 1) / 64 * 64 : 0;
            if (bulk && hasWideVectors() && wideRun(code, dst + i, src + i, bulk)) {
                i += bulk;
            }
        }
#endif
        // Four vectors per step keep the loop's own bookkeeping small beside the work.
        for (; i + 64 < n; i += 64) {
            block<4>(code, dst + i, src + i, pat ? pat + i : nullptr);
        }
        for (; i + 16 < n; i += 16) {
            block<1>(code, dst + i, src + i, pat ? pat + i : nullptr);
        }
        for (; i + 1 < n; ++i) {
            one(i, 0xFF);
        }
        one(n - 1, lastMask);
    }
    // K vectors of 16 bytes, each loaded, combined and stored in turn; pat may be null when the
    // pattern is all zero.
    template <int K>
    static void block(std::uint8_t code, std::uint8_t* dst, const std::uint8_t* src,
                      const std::uint8_t* pat) {
        for (int k = 0; k < K; ++k) {
            Vec sv, pv, dv;
            std::memcpy(&sv, src + 16 * k, 16);
            if constexpr (Pattern) {
                pv = sv ^ sv;
                if (pat) {
                    std::memcpy(&pv, pat + 16 * k, 16);
                }
            }
            if constexpr (Dest) {
                std::memcpy(&dv, dst + 16 * k, 16);
            }
            dv = eval(code, Pattern ? pv : sv, sv, Dest ? dv : sv);
            std::memcpy(dst + 16 * k, &dv, 16);
        }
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

// 8-bit rows into 24 bits: each pixel stored as the four bytes of its table word, the last one
// rewritten by the next pixel; the row's last pixel stores exactly three. Indices come four to a
// 32-bit load, which splits into bytes more cheaply than a 64-bit one.
void expandBytes(const std::uint32_t* __restrict table, const std::uint8_t* __restrict in, int w,
                 std::uint8_t* __restrict out) {
    if (w <= 0) {
        return;
    }
    int i = 0;
    // Two pixels from the low half of a word: its low byte and the one above.
    const auto two = [&](std::uint8_t* to, std::uint32_t v) {
        std::memcpy(to, &table[v & 255], 4);
        std::memcpy(to + 3, &table[(v >> 8) & 255], 4);
    };
    for (; i + 8 < w; i += 8, out += 24) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, in + i, 4);
        std::memcpy(&hi, in + i + 4, 4);
        two(out, lo);
        two(out + 6, lo >> 16);
        two(out + 12, hi);
        two(out + 18, hi >> 16);
    }
    for (; i + 1 < w; ++i, out += 3) {
        std::memcpy(out, &table[in[i]], 4);
    }
    std::memcpy(out, &table[in[i]], 3);
}

// Asks for the cache line `offset` bytes from p; the address may lie outside any buffer, so it is
// formed as a number rather than by pointer arithmetic.
void prefetchAt(const void* p, std::ptrdiff_t offset) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + offset));
}

#if defined(__x86_64__)

// The same expansion 64 pixels at a time where the processor has byte permutes over whole 64-byte
// registers: each colour channel is a 256-byte table looked up in two halves, and the three
// channel planes are then interleaved into 192 bytes of pixels.
struct ChannelTables {
    alignas(64) std::uint8_t bytes[3][256];
    explicit ChannelTables(const std::vector<std::uint32_t>& table) {
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i) {
                bytes[c][i] = static_cast<std::uint8_t>(table[i] >> (8 * c));
            }
        }
    }
};

// For output byte j of a 64-pixel group (pixel j / 3, channel j % 3): which byte of the first two
// planes it takes (the second one from 64 on), whether it takes the third plane instead, and
// which byte of that.
struct Interleave {
    alignas(64) std::uint8_t firstTwo[192];
    alignas(64) std::uint8_t third[192];
    std::uint64_t fromThird[3];
    constexpr Interleave() : firstTwo{}, third{}, fromThird{} {
        for (int j = 0; j < 192; ++j) {
            const int pixel = j / 3, channel = j % 3;
            firstTwo[j] = static_cast<std::uint8_t>(channel == 1 ? 64 + pixel : pixel);
            third[j] = static_cast<std::uint8_t>(pixel);
            if (channel == 2) {
                fromThird[j / 64] |= std::uint64_t{1} << (j % 64);
            }
        }
    }
};
constexpr Interleave interleave;

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
expandBytesWide(const ChannelTables& tables, const std::uint8_t* in, int groups,
                std::uint8_t* out) {
    __m512i halves[3][4];
    for (int c = 0; c < 3; ++c) {
        for (int h = 0; h < 4; ++h) {
            halves[c][h] = _mm512_load_si512(tables.bytes[c] + 64 * h);
        }
    }
    for (int g = 0; g < groups; ++g, in += 64, out += 192) {
        const __m512i idx = _mm512_loadu_si512(in);
        const __mmask64 upper = _mm512_movepi8_mask(idx);
        __m512i planes[3];
        for (int c = 0; c < 3; ++c) {
            const __m512i lo = _mm512_permutex2var_epi8(halves[c][0], idx, halves[c][1]);
            const __m512i hi = _mm512_permutex2var_epi8(halves[c][2], idx, halves[c][3]);
            planes[c] = _mm512_mask_blend_epi8(upper, lo, hi);
        }
        for (int q = 0; q < 3; ++q) {
            __m512i v = _mm512_permutex2var_epi8(
                planes[0], _mm512_load_si512(interleave.firstTwo + 64 * q), planes[1]);
            v = _mm512_mask_permutexvar_epi8(v, interleave.fromThird[q],
                                             _mm512_load_si512(interleave.third + 64 * q),
                                             planes[2]);
            _mm512_storeu_si512(out + 64 * q, v);
        }
    }
}

bool hasWideBytePermutes() {
    static const bool has =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

// Copies and shrinks by up to four of three-byte pixels, at a fixed step of `step` bytes (3 to 12),
// gather with one two-register byte permute: `per` pixels come from 128 source bytes and go out in
// one 64-byte store, whose bytes past them later pixels of the row rewrite. Larger steps use too
// little of each load to gain. Whole steps run while the store stays inside the `room` pixels left
// in the row and the reads inside the source row; masked steps finish the `count` pixels of the
// run.
struct StridedGather {
    alignas(64) std::uint8_t index[64] = {};
    int per = 0;
    explicit StridedGather(std::ptrdiff_t step) {
        per = std::min<int>(21, static_cast<int>((128 - 3) / step) + 1);
        for (int t = 0; t < 3 * per; ++t) {
            index[t] = static_cast<std::uint8_t>(t / 3 * step + t % 3);
        }
    }
};

template <bool ReadAhead>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int
gatherStrided3(const StridedGather& g, std::uint8_t* out, const std::uint8_t* p,
               const std::uint8_t* rowEnd, std::ptrdiff_t step, int count, int room) {
    const __m512i index = _mm512_load_si512(g.index);
    int i = 0;
    while (i + g.per <= count && 3 * i + 64 <= 3 * room && rowEnd - p >= 128) {
        if constexpr (ReadAhead) {
            prefetchAt(p, 1024);
            prefetchAt(p, 1088);
        }
        const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 64);
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(a, index, b));
        i += g.per;
        p += g.per * step;
        out += 3 * g.per;
    }
    // The run's last pixels: the loads and the store are masked to the bytes that are theirs.
    while (i < count) {
        const int k = std::min(g.per, count - i);
        const int need = (k - 1) * static_cast<int>(step) + 3;
        const auto firstBytes = [](int n) {
            return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
        };
        const __m512i a = _mm512_maskz_loadu_epi8(firstBytes(need), p);
        const __m512i b = need > 64 ? _mm512_maskz_loadu_epi8(firstBytes(need - 64), p + 64)
                                    : _mm512_setzero_si512();
        _mm512_mask_storeu_epi8(out, firstBytes(3 * k), _mm512_permutex2var_epi8(a, index, b));
        i += k;
        p += k * step;
        out += 3 * k;
    }
    return i;
}

#endif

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
#if defined(__x86_64__)
    std::unique_ptr<ChannelTables> channels;
#endif
    Scratch scratch;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* in = src.row(sy + y - r.top);
        if (!direct) {
            scratch.src.assign(d.bytes + 8, 0);
        }
        std::uint8_t* out = direct ? dst.row(y) + d.firstByte : scratch.src.data();
        const int first = d.phase / bpp;
        if (bpp == 24 && sbpp == 8) {
            int done = 0;
#if defined(__x86_64__)
            if (w >= 64 && hasWideBytePermutes()) {
                if (!channels) {
                    channels = std::make_unique<ChannelTables>(table);
                }
                expandBytesWide(*channels, in + sx, w / 64, out);
                done = w / 64 * 64;
            }
#endif
            expandBytes(table.data(), in + sx + done, w - done, out + 3 * done);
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

// Pixels of three bytes at the given source offsets. The first `wide` pixels move four bytes
// each (their reads stay inside the row); every overlapping byte is rewritten by the next pixel.
template <typename Offset>
void copyPixels3(std::uint8_t* __restrict out, const std::uint8_t* __restrict in, Offset offset,
                 int wide, int w) {
    int i = 0;
    for (; i + 4 <= wide; i += 4, out += 12) {
        std::uint32_t v0, v1, v2, v3;
        std::memcpy(&v0, in + offset(i), 4);
        std::memcpy(&v1, in + offset(i + 1), 4);
        std::memcpy(&v2, in + offset(i + 2), 4);
        std::memcpy(&v3, in + offset(i + 3), 4);
        std::memcpy(out, &v0, 4);
        std::memcpy(out + 3, &v1, 4);
        std::memcpy(out + 6, &v2, 4);
        std::memcpy(out + 9, &v3, 4);
    }
    for (; i < wide; ++i, out += 3) {
        std::memcpy(out, in + offset(i), 4);
    }
    for (; i < w; ++i, out += 3) {
        std::memcpy(out, in + offset(i), 3);
    }
}

// Pixels of three bytes taken every `step` bytes from p, as copyPixels3 does. Sources far larger
// than the caches are read a row at a time, so there the reads run ahead of the copy.
template <bool ReadAhead>
void copyStrided3(std::uint8_t* __restrict out, const std::uint8_t* __restrict p,
                  std::ptrdiff_t step, int wide, int w) {
    static constexpr std::ptrdiff_t ahead = 512;
    int i = 0;
    for (; i + 4 <= wide; i += 4, out += 12, p += 4 * step) {
        if constexpr (ReadAhead) {
            prefetchAt(p, step > 0 ? ahead : -ahead);
        }
        std::uint32_t v0, v1, v2, v3;
        std::memcpy(&v0, p, 4);
        std::memcpy(&v1, p + step, 4);
        std::memcpy(&v2, p + 2 * step, 4);
        std::memcpy(&v3, p + 3 * step, 4);
        std::memcpy(out, &v0, 4);
        std::memcpy(out + 3, &v1, 4);
        std::memcpy(out + 6, &v2, 4);
        std::memcpy(out + 9, &v3, 4);
    }
    for (; i < wide; ++i, out += 3, p += step) {
        std::memcpy(out, p, 4);
    }
    for (; i < w; ++i, out += 3, p += step) {
        std::memcpy(out, p, 3);
    }
}

// Sources beyond this size are taken to live outside the caches.
constexpr std::size_t largeSource = std::size_t{8} << 20;

// Columns sampled at one fixed step of `step` bytes.
struct ColumnRun {
    int first = 0;
    int count = 0;
    std::ptrdiff_t step = 0;
};

// The row's columns cut where the step between neighbours changes; reused from call to call.
const std::vector<ColumnRun>& columnRuns(const std::size_t* offsets, int w) {
    thread_local std::vector<ColumnRun> runs;
    runs.clear();
    const auto gap = [&](int i) {
        return static_cast<std::ptrdiff_t>(offsets[i]) -
               static_cast<std::ptrdiff_t>(offsets[i - 1]);
    };
    for (int i = 0; i < w;) {
        const std::ptrdiff_t step = i + 1 < w ? gap(i + 1) : 0;
        int j = i + 1;
        while (j < w && gap(j) == step) {
            ++j;
        }
        runs.push_back({i, j - i, step});
        i = j;
    }
    return runs;
}

// Column offsets reused from call to call, so that a small stretch allocates nothing.
std::vector<std::size_t>& offsetBuffer(std::size_t n) {
    thread_local std::vector<std::size_t> buffer;
    if (buffer.size() < n) {
        buffer.resize(n);
    }
    return buffer;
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
    const auto sampleY = [&](int y) {
        return rows.sample[rows.at(mirrorY ? y0 - y : y - y0)];
    };
    if (!enabled || setup.code != 0xCC || !setup.map || !setup.map->identity() ||
        dst.bpp() != src.bpp() || dst.bpp() < 8) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(dst.bpp() / 8);
    const int w = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        const int sy = sampleY(y);
        if (sy < 0 || sy >= src.height()) {
            return false;
        }
    }
    std::size_t* const offsets = offsetBuffer(static_cast<std::size_t>(w)).data();
    // Walk indices of the row's pixels run up for a positive extent and down for a mirrored one.
    const long long walk0 = mirrorX ? x0 - r.left : r.left - x0;
    const long long walkStep = mirrorX ? -1 : 1;
    for (int i = 0; i < w; ++i) {
        const int sx = cols.sample[cols.at(walk0 + walkStep * i)];
        if (sx < 0 || sx >= src.width()) {
            return false;
        }
        offsets[i] = static_cast<std::size_t>(sx) * bytes;
    }
    // Three-byte pixels before the last whose four-byte read stays inside the source row.
    int wide = 0;
    if (bytes == 3) {
        while (wide + 1 < w && offsets[wide] + 4 <= src.stride()) {
            ++wide;
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytes;
    const bool large = src.byteSize() > largeSource;
    // Shrinks sample three-byte pixels at a fixed step in long runs: a whole-number factor in one,
    // others between the few columns where the step changes. Growing rows have short runs.
    const std::vector<ColumnRun>& runs = columnRuns(offsets, w);
    const bool inRuns = bytes == 3 && runs.size() * 16 <= static_cast<std::size_t>(w);
#if defined(__x86_64__)
    std::array<std::optional<StridedGather>, 13> gathers;
    if (inRuns && hasWideBytePermutes()) {
        for (const ColumnRun& run : runs) {
            if (run.step >= 3 && run.step <= 12 && !gathers[run.step]) {
                gathers[run.step].emplace(run.step);
            }
        }
    }
#endif
    int previous = -1;
    const std::uint8_t* previousRow = nullptr;
    for (int y = r.top; y < r.bottom; ++y) {
        const int sy = sampleY(y);
        std::uint8_t* out = dst.row(y) + static_cast<std::size_t>(r.left) * bytes;
        // Growing rows sample one source row several times: the first copy is reused.
        if (sy == previous) {
            std::memcpy(out, previousRow, rowBytes);
            continue;
        }
        const std::uint8_t* in = src.row(sy);
        if (large && y + 1 < r.bottom) {
            // The next sampled row starts arriving while this one is copied.
            const std::uint8_t* next = src.row(sampleY(y + 1)) + offsets[0];
            for (std::ptrdiff_t ahead = 0; ahead < 1024; ahead += 64) {
                prefetchAt(next, mirrorX ? -ahead : ahead);
            }
        }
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
            if (inRuns) {
                for (const ColumnRun& run : runs) {
                    std::uint8_t* const o = out + 3 * run.first;
                    const std::uint8_t* const p = in + offsets[run.first];
                    int done = 0;
#if defined(__x86_64__)
                    if (run.step >= 3 && run.step <= 12 && gathers[run.step]) {
                        done = (large ? gatherStrided3<true>
                                      : gatherStrided3<false>)(*gathers[run.step], o, p,
                                                               in + src.stride(), run.step,
                                                               run.count, w - run.first);
                    }
#endif
                    const int left = run.count - done;
                    (large ? copyStrided3<true>
                           : copyStrided3<false>)(o + 3 * done, p + run.step * done, run.step,
                                                  std::clamp(wide - run.first - done, 0, left),
                                                  left);
                }
            } else {
                copyPixels3(
                    out, in, [&](int i) { return offsets[i]; }, wide, w);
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
