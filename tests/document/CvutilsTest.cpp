/*
 * Tests for the Cvutils helpers. One helper turns a double into a sign and a reduced fraction
 * under a decimal digit limit. Another takes a gcd of absolute values. TTransfer chains
 * translation, scaling and rotation in the order they are called. TMaxValue tallies weighted
 * values and returns the heaviest, emptying its table on each query. FillRect fills a rectangle of
 * a one-byte-per-pixel bitmap, with clipping. Most tests loop over a table of cases and stream the
 * inputs into each failure message.
 */
#include "document/Cvutils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// The digit count limits how many decimals survive before reducing, with the next digit rounding
// the last kept one. For example, 2/3 gives 666666667/1000000000, 0.9999999999999 rounds all the
// way to 1/1, and 0.125 with two digits keeps 0.12 and rounds it to 13/100. The sign is held apart
// from the fraction, so -0.0 reports plus and the numerator stays positive.
TEST(Fraction, ConvertsDecimalsToReducedFractions) {
    const struct {
        int digits;
        double value;
        eSign sign;
        int numerator, denominator;
    } cases[] = {
        {10, 0.5, plus, 1, 2},
        {10, 1.125, plus, 9, 8},
        {10, 2.0, plus, 2, 1},
        {10, 0.0625, plus, 1, 16},
        {10, 1.0 / 3, plus, 333333333, 1000000000},
        {10, 2.0 / 3, plus, 666666667, 1000000000},
        {10, 0.0, plus, 0, 1},
        {10, -0.0, plus, 0, 1},
        {10, -0.25, minus, 1, 4},
        {10, 0.9999999999999, plus, 1, 1},
        {10, -3.75, minus, 15, 4},
        {2, 0.125, plus, 13, 100}, // two digits: 0.12, lifted by the 5 after them
        {1, 0.44, plus, 2, 5},     // one digit: 0.4, the 4 after it does not lift
        {0, 0.0625, plus, 1, 16},  // no digit limit
        {10, 123456.5, plus, 246913, 2},
    };
    for (const auto& c : cases) {
        TFraction fraction(c.digits);
        fraction.Value(c.value);
        EXPECT_EQ(fraction.sign, c.sign) << c.value;
        EXPECT_EQ(fraction.numerator, c.numerator) << c.value << " with " << c.digits;
        EXPECT_EQ(fraction.denominator, c.denominator) << c.value << " with " << c.digits;
    }
}

// Magnitudes past INT_MAX clamp the numerator to INT_MAX over 1, and the minus sign survives for
// negative infinity. NaN comes out as plus 0/1.
TEST(Fraction, ValuesBeyondThirtyTwoBitsSaturate) {
    const struct {
        double value;
        eSign sign;
        int numerator;
    } cases[] = {
        {2147483647.7, plus, INT_MAX}, // rounding up the largest numerator would overflow it
        {2147483646.9, plus, INT_MAX},
        {1e20, plus, INT_MAX},
        {-std::numeric_limits<double>::infinity(), minus, INT_MAX},
        {std::numeric_limits<double>::quiet_NaN(), plus, 0},
    };
    for (const auto& c : cases) {
        TFraction fraction(10);
        fraction.Value(c.value);
        EXPECT_EQ(fraction.sign, c.sign) << c.value;
        EXPECT_EQ(fraction.numerator, c.numerator) << c.value;
        EXPECT_EQ(fraction.denominator, 1) << c.value;
    }
}

// INT_MIN with 0 returns INT_MIN itself, because its absolute value does not fit in an int.
// INT_MIN with 2 still gives 2.
TEST(Gcd, OfAbsoluteValues) {
    const struct {
        int a, b, g;
    } cases[] = {{12, 18, 6}, {-12, 18, 6},    {12, -18, 6},
                 {7, 0, 7},   {0, -7, 7},      {0, 0, 0},
                 {17, 5, 1},  {INT_MIN, 2, 2}, {INT_MIN, 0, INT_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(gcd(c.a, c.b), c.g) << c.a << ", " << c.b;
    }
}

// Each call adds a step after the earlier ones. Translating then scaling takes (1,1) to (11,1) and
// then to (22,2). Scaling then translating takes it to (2,2) and then to (12,2). A quarter turn
// sends (1,0) to about (0,1), and the move then gives (5,1). init() brings back the identity, so
// (3,4) maps to itself.
TEST(Transfer, StepsComposeInTheOrderGiven) {
    // convert2 writes to separate outputs and leaves x and y unchanged. convert, used below,
    // rewrites its arguments in place.
    const auto map = [](TTransfer& t, long double x, long double y) {
        long double ox = 0, oy = 0;
        t.convert2(x, y, ox, oy);
        return std::pair<double, double>(double(ox), double(oy));
    };
    TTransfer moveThenScale;
    moveThenScale.translation(10, 0);
    moveThenScale.scaling(2, 2);
    EXPECT_EQ(map(moveThenScale, 1, 1), (std::pair<double, double>(22, 2)));

    TTransfer scaleThenMove;
    scaleThenMove.scaling(2, 2);
    scaleThenMove.translation(10, 0);
    EXPECT_EQ(map(scaleThenMove, 1, 1), (std::pair<double, double>(12, 2)));

    TTransfer turnThenMove;
    turnThenMove.rotation(std::numbers::pi_v<long double> / 2);
    turnThenMove.translation(5, 0);
    long double x = 1, y = 0;
    turnThenMove.convert(x, y);
    EXPECT_NEAR(double(x), 5, 1e-15);
    EXPECT_NEAR(double(y), 1, 1e-15);

    turnThenMove.init();
    EXPECT_EQ(map(turnThenMove, 3, 4), (std::pair<double, double>(3, 4)));
}

TEST(Transfer, KeepsExtendedPrecision) {
    // 10^18 + 1 needs more than a double's 53 bits.
    TTransfer t;
    t.translation(1, 0);
    long double x = 1e18L, y = 0;
    t.convert(x, y);
    // The sum only comes out exact where long double carries more mantissa bits than double, and
    // where no step drops to double in between.
    EXPECT_EQ(x - 1e18L, 1.0L);
}

// Weights add up per value. 7 reaches 2+3 = 5 and ties with 3's 5, and the value appended first
// wins the tie. Each Maximum call empties the counts, so 9 then wins alone. Among 1(1), 2(4) and
// 3(4), the tie goes to 2. The query after that has no counts left and returns the value still in
// the first slot, which is 1.
TEST(MaxValue, FirstOfEqualCountsWinsAndTableEmpties) {
    TMaxValue counter;
    counter.SetSize(4);
    counter.Append(7, 2);
    counter.Append(3, 5);
    counter.Append(7, 3);
    EXPECT_EQ(counter.Maximum(), 7);
    counter.Append(9, 1);
    EXPECT_EQ(counter.Maximum(), 9) << "the table was emptied";

    counter.Append(1, 1);
    counter.Append(2, 4);
    counter.Append(3, 4);
    EXPECT_EQ(counter.Maximum(), 2);
    EXPECT_EQ(counter.Maximum(), 1) << "an empty table answers with its first slot";
}

// An unsized table returns 0, yet still takes an append. With two slots and ten distinct values, 6
// with weight 3 still comes out on top. A negative size clamps to 0 and brings back the empty
// answer.
TEST(MaxValue, UnsizedOrFullTablesStaySafe) {
    TMaxValue none;
    EXPECT_EQ(none.Maximum(), 0);
    none.Append(5, 1);
    EXPECT_EQ(none.Maximum(), 5);

    TMaxValue small;
    small.SetSize(2);
    EXPECT_EQ(small.Size(), 2);
    for (int v = 0; v < 10; ++v) {
        small.Append(v, v == 6 ? 3 : 1);
    }
    EXPECT_EQ(small.Maximum(), 6);
    small.SetSize(-1);
    EXPECT_EQ(small.Size(), 0);
    EXPECT_EQ(small.Maximum(), 0);
}

// Row-major bitmap of one byte per pixel, with a row stride equal to the width. It offers
// ScanLine, Width and Height for FillRect to write through, and at() for reading pixels back.
class ByteBitmap {
public:
    ByteBitmap(int width, int height) : width_(width), height_(height), pixels_(width * height) {}
    void* ScanLine(int y) { return pixels_.data() + y * width_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    BYTE at(int x, int y) const { return pixels_[y * width_ + x]; }

private:
    int width_, height_;
    std::vector<BYTE> pixels_;
};

// Counts the pixels equal to value. The tests use this count to find writes anywhere in the
// bitmap.
int filled(const ByteBitmap& bitmap, BYTE value) {
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            n += bitmap.at(x, y) == value;
        }
    }
    return n;
}

// All four corner orders name the same box. Columns 2..4 and rows 1..3 give 3×3 = 9 pixels,
// because the right and bottom edges are exclusive.
TEST(FillRectTest, CornersInAnyOrderFillTheSameArea) {
    const RECT rects[] = {{2, 1, 5, 4}, {5, 1, 2, 4}, {2, 4, 5, 1}, {5, 4, 2, 1}};
    for (const RECT& rect : rects) {
        ByteBitmap bitmap(8, 6);
        FillRect(&bitmap, rect, 9);
        EXPECT_EQ(filled(bitmap, 9), 9) << rect.left << "," << rect.top;
        EXPECT_EQ(bitmap.at(2, 1), 9);
        EXPECT_EQ(bitmap.at(4, 3), 9);
        EXPECT_EQ(bitmap.at(5, 3), 0) << "right edge exclusive";
        EXPECT_EQ(bitmap.at(4, 4), 0) << "bottom edge exclusive";
    }
}

// On the 8×6 bitmap: a zero height or zero width fills nothing. (-3,-2)-(2,1) clips to columns
// 0..1 of row 0, which is 2 pixels. (6,4)-(20,20) clips to 2×2 = 4. The full int range fills all
// 48 pixels without overflow. A box starting at x = 9 lies wholly to the right and fills nothing.
TEST(FillRectTest, EmptyAndOutsideRectanglesWriteNothingOutsideTheBitmap) {
    const struct {
        RECT rect;
        int count;
    } cases[] = {
        {{2, 3, 6, 3}, 0},
        {{4, 0, 4, 5}, 0},
        {{-3, -2, 2, 1}, 2},
        {{6, 4, 20, 20}, 4},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 48},
        {{9, 0, 12, 3}, 0},
    };
    for (const auto& c : cases) {
        ByteBitmap bitmap(8, 6);
        FillRect(&bitmap, c.rect, 1);
        EXPECT_EQ(filled(bitmap, 1), c.count) << c.rect.left << "," << c.rect.top;
    }
}

} // namespace
