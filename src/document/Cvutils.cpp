/*
 * Implements the fraction converter, the 3×3 affine transform, the most-frequent-value counter and
 * gcd.
 */
#include "document/Cvutils.h"

#include <climits>
#include <cmath>

// The sign is recorded first, then the magnitude is converted: its whole part seeds the numerator,
// Process appends decimal digits, and the first digit not taken rounds up at 5. For 1.125, Process
// reaches 1125000000/1000000000, the next digit is 0, and gcd reduces the result to 9/8.
void TFraction::Value(double f) {
    if (f < 0) {
        sign = minus;
        f = -f;
    } else {
        sign = plus;
    }
    denominator = 1;
    if (std::isnan(f)) {
        numerator = 0;
        return;
    }
    const double whole = std::floor(f);
    if (whole >= static_cast<double>(INT_MAX)) {
        numerator = INT_MAX;
        return;
    }
    numerator = static_cast<int>(whole);
    const int d = Process(f - whole, 1);
    // Rounding up a numerator already at the limit would overflow it.
    if (d >= 5 && numerator < INT_MAX) {
        ++numerator;
    }
    // The denominator is at least 1, so g is never 0.
    const int g = gcd(numerator, denominator);
    numerator /= g;
    denominator /= g;
}

// Stops when rounding carried to 10, when the digit limit is passed, or when numerator * 10 + d or
// denominator * 10 would exceed INT_MAX. With number 2, depths 1 and 2 take digits and depth 3
// returns its digit for rounding.
int TFraction::Process(double x, int depth) {
    x *= 10;
    const int d = static_cast<int>(std::floor(x));
    // Value treats the 10 returned here as at least 5, so it rounds up.
    if (x == 10) {
        return d;
    }
    if (number != 0 && number < depth) {
        return d;
    }
    if ((2147483647.0 - d) / 10 < numerator) {
        return d;
    }
    if (denominator > 214748364.7) {
        return d;
    }
    numerator = numerator * 10 + d;
    denominator *= 10;
    return Process(x - d, depth + 1);
}

void TTransfer::init() {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            T[i][j] = i == j ? 1.0L : 0.0L;
        }
    }
}

// Computes T × step, so the new step applies after all earlier ones to row vectors.
void TTransfer::multiply(const long double step[3][3]) {
    long double product[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            product[i][j] = T[i][0] * step[0][j] + T[i][1] * step[1][j] + T[i][2] * step[2][j];
        }
    }
    // The product is built apart from T because T is still being read while it is computed.
    std::memcpy(T, product, sizeof T);
}

void TTransfer::scaling(long double x, long double y) {
    const long double step[3][3] = {{x, 0, 0}, {0, y, 0}, {0, 0, 1}};
    multiply(step);
}

void TTransfer::translation(long double x, long double y) {
    // For row vectors, the offset sits in the bottom row.
    const long double step[3][3] = {{1, 0, 0}, {0, 1, 0}, {x, y, 1}};
    multiply(step);
}

void TTransfer::rotation(long double theta) {
    const long double c = std::cos(theta);
    const long double s = std::sin(theta);
    // For example, theta = pi/2 takes (1, 0) to (0, 1).
    const long double step[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    multiply(step);
}

void TTransfer::convert(long double& ox, long double& oy) const {
    convert2(ox, oy, ox, oy);
}

void TTransfer::convert2(long double ix, long double iy, long double& ox, long double& oy) const {
    ox = T[0][0] * ix + T[1][0] * iy + T[2][0];
    oy = T[0][1] * ix + T[1][1] * iy + T[2][1];
}

void TMaxValue::SetSize(int n) {
    // A negative n gives an empty table.
    FData.assign(static_cast<std::size_t>(std::max(n, 0)), TMaxValueData{0, 0});
    FMax = 0;
}

void TMaxValue::Append(int v, int c) {
    // Searches only the slots in use; a repeated value adds to its count instead of taking a new
    // slot.
    for (int i = 0; i < FMax; ++i) {
        if (FData[i].Value == v) {
            FData[i].Count += c;
            return;
        }
    }
    if (FMax == Size()) {
        FData.push_back(TMaxValueData{v, c});
    } else {
        FData[FMax] = TMaxValueData{v, c};
    }
    ++FMax;
}

// Resetting FMax lets the next round reuse the slots. Counts {5:2, 7:3, 9:3} give 7.
int TMaxValue::Maximum() {
    if (FData.empty()) {
        return 0;
    }
    int best = 0;
    for (int i = 1; i < FMax; ++i) {
        if (FData[i].Count > FData[best].Count) {
            best = i;
        }
    }
    FMax = 0;
    return FData[best].Value;
}

// Euclid's algorithm on the magnitudes. For gcd(-12, 18): 12 and 18, then 18 and 12, then 12 and
// 6, then 6 and 0, giving 6.
int gcd(int a, int b) {
    // Absolute values as unsigned: negating INT_MIN as an int would overflow.
    unsigned r = a < 0 ? 0u - static_cast<unsigned>(a) : static_cast<unsigned>(a);
    unsigned s = b < 0 ? 0u - static_cast<unsigned>(b) : static_cast<unsigned>(b);
    while (s != 0) {
        const unsigned t = r % s;
        r = s;
        s = t;
    }
    return static_cast<int>(r);
}
