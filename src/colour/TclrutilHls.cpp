/*
 * Converts between RGB bytes and hue, lightness and saturation, where hue is in degrees and
 * lightness and saturation run from 0 to 1. Results are also packed as a COLORREF, with red in the
 * low byte, or as a DWORD with red in bits 16 to 23. RGBQuadToHLS reads that same DWORD layout
 * back.
 */
#include "colour/Tclrutil.h"

#include <cmath>
#include <cstdint>

namespace {

// floor(value x 255) truncated to a byte. Values outside what a 64-bit integer holds, and NaN,
// come from nonsense input; they give 0 instead of undefined behaviour.
BYTE channelByte(double value) {
    // For example, 0.5 gives floor(127.5) = 127 and 1.0 gives 255; only the low 8 bits of the
    // integer are kept.
    const double scaled = std::floor(value * 255.0);
    if (!(scaled > -9.2e18 && scaled < 9.2e18)) {
        return 0;
    }
    return static_cast<BYTE>(static_cast<std::int64_t>(scaled) & 0xFF);
}

} // namespace

// The hue is shifted by one turn, then follows a trapezoid: it rises from m1 to m2 over 0 to 60,
// holds m2 up to 180, falls back to m1 by 240 and stays at m1 after that. For example, hue 30 with
// m2 = 1 and m1 = 0 gives 0.5.
double HLSValue(double hue, double m2, double m1) {
    if (hue > 360) {
        hue -= 360;
    } else if (hue < 0) {
        hue += 360;
    }
    if (hue < 60) {
        return m1 + (m2 - m1) * hue / 60;
    }
    if (hue < 180) {
        return m2;
    }
    if (hue < 240) {
        return m1 + (m2 - m1) * (240 - hue) / 60;
    }
    return m1;
}

void HLSToRGB(double hue, double lightness, double saturation, BYTE& red, BYTE& green, BYTE& blue) {
    // For example, lightness 0.5 with saturation 1 gives m2 = 1 and m1 = 0.
    const double m2 = lightness <= 0.5 ? lightness * (1 + saturation)
                                       : lightness + saturation - lightness * saturation;
    const double m1 = 2 * lightness - m2;
    // With no saturation the colour is grey and the hue is ignored.
    if (saturation == 0) {
        red = green = blue = channelByte(lightness);
        return;
    }
    // For pure red, with hue 0 and m2 = 1, m1 = 0: red reads hue 120, giving 1, which becomes 255;
    // green reads hue 0, giving 0; blue reads hue -120, which becomes 240, giving 0.
    red = channelByte(HLSValue(hue + 120, m2, m1));
    green = channelByte(HLSValue(hue, m2, m1));
    blue = channelByte(HLSValue(hue - 120, m2, m1));
}

double Max3(double a, double b, double c) {
    double m = a > b ? a : b;
    return m > c ? m : c;
}

double Min3(double a, double b, double c) {
    double m = a < b ? a : b;
    return m < c ? m : c;
}

void RGBToHLS(BYTE red, BYTE green, BYTE blue, double& hue, double& lightness, double& saturation) {
    const double r = red / 255.0;
    const double g = green / 255.0;
    const double b = blue / 255.0;
    const double max = Max3(r, g, b);
    const double min = Min3(r, g, b);
    lightness = (max + min) * 0.5;
    // Grey has no hue, so it gets saturation 0 and the marker hue 999.
    if (max == min) {
        saturation = 0;
        hue = 999.0;
        return;
    }
    // For pure red, max is 1 and min is 0, so lightness is 0.5, saturation is 1 and hue is (0 - 0)
    // / 1 = 0.
    saturation = lightness <= 0.5 ? (max - min) / (max + min) : (max - min) / (2 - max - min);
    const double delta = max - min;
    if (r == max) {
        hue = (g - b) / delta;
    } else if (g == max) {
        hue = 2 + (b - r) / delta;
    } else {
        hue = 4 + (r - g) / delta;
    }
    hue *= 60;
    // For example, magenta (1, 0, 1) gives (0 - 1) / 1 = -1, then -60, then 300.
    if (hue < 0) {
        hue += 360;
    }
}

COLORREF RGBToColorRef(int red, int green, int blue) {
    // For example, (1, 2, 3) gives 0x030201; each channel keeps only its low 8 bits.
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

COLORREF HLSToColorRef(double hue, double lightness, double saturation) {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    HLSToRGB(hue, lightness, saturation, red, green, blue);
    return RGBToColorRef(red, green, blue);
}

DWORD HLSToRGBQuad(double hue, double lightness, double saturation) {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    HLSToRGB(hue, lightness, saturation, red, green, blue);
    // Blue is the low byte and red is bits 16 to 23, the layout that RGBQuadToHLS takes apart.
    return static_cast<DWORD>(blue | (green << 8) | (red << 16));
}

void RGBQuadToHLS(DWORD word, double& hue, double& lightness, double& saturation) {
    RGBToHLS(static_cast<BYTE>(word >> 16), static_cast<BYTE>(word >> 8), static_cast<BYTE>(word),
             hue, lightness, saturation);
}
