#pragma once
// Small shared types and helpers of the library: measurement units and coordinate systems, the
// decimal-to-fraction converter of the ruler's inch labels, a 2-D affine transform, a counter of
// the most frequent value, gcd and a rectangle fill for one-byte-per-pixel bitmaps.

#include "platform/kernel/WinTypes.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <vector>

// The member names are stored as words by the settings store.
enum TUnit : std::uint8_t { uDot, uInch, uCm };
enum TCoordinateSystem : std::uint8_t { csTopLeft, csBottomLeft, csBottomRight };
enum eSign : std::uint8_t { plus, minus };

// Converts a decimal to an improper fraction of at most `number` decimal digits (0: as many as
// fit in 32 bits), rounding half up at the last digit taken: 1.125 gives 9/8, 2/3 gives
// 666666667/1000000000.
class TFraction {
public:
    int number;
    eSign sign = plus;
    int numerator = 0;
    int denominator = 1;

    explicit TFraction(int n) : number(n) {}

    // Values beyond what a 32-bit numerator holds (and infinities) give 2147483647/1; NaN gives
    // 0/1.
    void Value(double f);
    // Takes the next decimal digit of x while digits may still be taken; returns the first digit
    // it did not take (10 when rounding carried the fraction to one).
    int Process(double x, int depth);
};

// A 2-D affine transform on row vectors (x, y, 1): each operation appends its step after the
// ones before.
class TTransfer {
public:
    long double T[3][3];

    TTransfer() { init(); }

    void init();
    void scaling(long double x, long double y);
    void translation(long double x, long double y);
    // Theta in radians.
    void rotation(long double theta);
    void convert(long double& ox, long double& oy) const;
    void convert2(long double ix, long double iy, long double& ox, long double& oy) const;

private:
    void multiply(const long double step[3][3]);
};

struct TMaxValueData {
    int Value;
    int Count;
};
using PMaxValueData = TMaxValueData*;

// Counts per value; `Maximum` picks the value with the largest count (the first of equal ones).
class TMaxValue {
public:
    TMaxValue() = default;

    int Size() const { return static_cast<int>(FData.size()); }
    // n zero-filled entries, none in use.
    void SetSize(int n);
    // A table that is full grows rather than writing past its end.
    void Append(int v, int c);
    // Empties the table. On an empty table: the first slot's stored value, 0 without slots.
    int Maximum();

private:
    std::vector<TMaxValueData> FData;
    int FMax = 0;
};

// Greatest common divisor of |a| and |b|; gcd(x, 0) = |x|. The one result an int cannot hold,
// 2^31 (from INT_MIN with 0 or with itself), comes back as INT_MIN.
int gcd(int a, int b);

// A bitmap of one byte per pixel whose rows `FillRect` can reach.
template <class Bitmap>
concept ByteRowBitmap = requires(Bitmap& bitmap, int y) {
    { bitmap.ScanLine(y) } -> std::convertible_to<void*>;
    { bitmap.Width() } -> std::convertible_to<int>;
    { bitmap.Height() } -> std::convertible_to<int>;
};

// Fills the normalised rectangle (corners in either order) with `value`. The rectangle is
// clipped to the bitmap, so a rectangle reaching outside it cannot write past its rows.
template <ByteRowBitmap Bitmap> void FillRect(Bitmap* bitmap, const RECT& rect, BYTE value) {
    const std::int64_t width = bitmap->Width();
    const std::int64_t height = bitmap->Height();
    const std::int64_t x0 = std::max<std::int64_t>(std::min(rect.left, rect.right), 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::max(rect.left, rect.right), width);
    const std::int64_t y0 = std::max<std::int64_t>(std::min(rect.top, rect.bottom), 0);
    const std::int64_t y1 = std::min<std::int64_t>(std::max(rect.top, rect.bottom), height);
    if (x0 >= x1) {
        return;
    }
    for (std::int64_t y = y0; y < y1; ++y) {
        auto* row = static_cast<BYTE*>(bitmap->ScanLine(static_cast<int>(y)));
        std::memset(row + x0, value, static_cast<std::size_t>(x1 - x0));
    }
}
