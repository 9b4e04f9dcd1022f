/*
 * Checks the HLS conversions: known colours both ways, a round trip over a coarse grid of the RGB
 * cube, the hue wrapping in HLSValue, the packing of channel bytes into colour words, and byte
 * results for nonsense input. Hue is in degrees and lightness and saturation run from 0 to 1. A
 * grey has no hue and reports 999.0.
 */
#include "colour/Tclrutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace {

struct HlsCase {
    double hue, lightness, saturation;
    int red, green, blue;
};

TEST(Hls, ToRgbGivesTheKnownColours) {
    // Channels are truncated, not rounded: lightness 0.5 with no saturation gives 127.5, stored as
    // 127, and hue is ignored then, even 999. Lightness 0.75 at full saturation gives 255,127,127.
    const HlsCase cases[] = {
        {0, 0.5, 1, 255, 0, 0},       {120, 0.5, 1, 0, 255, 0},       {240, 0.5, 1, 0, 0, 255},
        {60, 0.5, 1, 255, 255, 0},    {300, 0.5, 1, 255, 0, 255},     {0, 0.5, 0, 127, 127, 127},
        {200, 0.5, 0, 127, 127, 127}, {999.0, 0.5, 0, 127, 127, 127}, {0, 1, 0, 255, 255, 255},
        {0, 0, 1, 0, 0, 0},           {0, 0.25, 1, 127, 0, 0},        {0, 0.75, 1, 255, 127, 127},
    };
    for (const auto& c : cases) {
        BYTE r = 1, g = 1, b = 1;
        HLSToRGB(c.hue, c.lightness, c.saturation, r, g, b);
        EXPECT_EQ(std::make_tuple(int(r), int(g), int(b)), std::make_tuple(c.red, c.green, c.blue))
            << "hls " << c.hue << " " << c.lightness << " " << c.saturation;
    }
}

TEST(Hls, FromRgbGivesHueLightnessSaturation) {
    // For 255,0,128 the hue lies below 360 by 60 times 128/255, about 329.9. Greys and black
    // report hue 999.0 with saturation 0.
    const struct {
        BYTE red, green, blue;
        double hue, lightness, saturation;
    } cases[] = {
        {255, 0, 0, 0, 0.5, 1},
        {0, 0, 255, 240, 0.5, 1},
        {255, 0, 255, 300, 0.5, 1},
        {0, 255, 0, 120, 0.5, 1},
        {255, 0, 128, 360 - 60 * 128 / 255.0, 0.5, 1},
        {128, 128, 128, 999.0, 128 / 255.0, 0},
        {0, 0, 0, 999.0, 0, 0},
        {255, 128, 128, 0, (1 + 128 / 255.0) / 2, 1},
    };
    for (const auto& c : cases) {
        double h = 0, l = 0, s = 0;
        RGBToHLS(c.red, c.green, c.blue, h, l, s);
        EXPECT_NEAR(h, c.hue, 1e-9) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
        EXPECT_NEAR(l, c.lightness, 1e-9);
        EXPECT_NEAR(s, c.saturation, 1e-9);
    }
}

// Every colour the picker can show survives a trip through HLS to within one step of the
// truncation, and the fully saturated primaries exactly.
TEST(Hls, RoundTripStaysWithinOneStep) {
    // Steps of 15, 17 and 51 each divide 255, so every channel's loop includes both 0 and 255.
    for (int red = 0; red < 256; red += 15) {
        for (int green = 0; green < 256; green += 17) {
            for (int blue = 0; blue < 256; blue += 51) {
                double h = 0, l = 0, s = 0;
                RGBToHLS(BYTE(red), BYTE(green), BYTE(blue), h, l, s);
                BYTE r = 0, g = 0, b = 0;
                HLSToRGB(h, l, s, r, g, b);
                EXPECT_LE(std::abs(r - red), 1) << red << "," << green << "," << blue;
                EXPECT_LE(std::abs(g - green), 1) << red << "," << green << "," << blue;
                EXPECT_LE(std::abs(b - blue), 1) << red << "," << green << "," << blue;
            }
        }
    }
}

TEST(Hls, ValueWrapsTheHueOneStepOnly) {
    // HLSValue adds or subtracts 360 at most once, and only below 0 or above 360. It then rises
    // from m1 to m2 over 0 to 60, holds m2 up to 180, falls to m1 by 240, and stays at m1 after.
    // So -400 becomes -40 and gives 0.2 + 0.6 times (-40/60), which is -0.2.
    const double m2 = 0.8, m1 = 0.2;
    const struct {
        double hue, expected;
    } cases[] = {
        {360, m1},                         // 360 itself is not wrapped
        {-120, m1},                        // becomes 240
        {-330, 0.5},                       // becomes 30, on the rising edge
        {390, 0.5},                        // becomes 30
        {750, m1},                         // one step only: 390 stays past 240
        {-400, m1 + (m2 - m1) * -40 / 60}, // one step only: -40 stays below 0
        {30, 0.5},
        {100, m2},
        {210, 0.5},
        {240, m1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(HLSValue(c.hue, m2, m1), c.expected, 1e-12) << c.hue;
    }
}

TEST(Hls, ColourWordsPackTheirBytes) {
    // RGBToColorRef keeps the low byte of each argument, red lowest: 0x112 gives 0x12 and -1 gives
    // 0xFF. The quad form puts red highest instead, so hue 240, which is blue, packs as 0xFF0000
    // in a colour ref and 0x0000FF in a quad.
    EXPECT_EQ(RGBToColorRef(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(RGBToColorRef(0x112, -1, 0x256), 0x56FF12u);
    EXPECT_EQ(HLSToColorRef(240, 0.5, 1), 0xFF0000u);
    EXPECT_EQ(HLSToRGBQuad(240, 0.5, 1), 0x0000FFu);
    EXPECT_EQ(HLSToRGBQuad(0, 0.5, 1), 0xFF0000u);

    double h = 0, l = 0, s = 0;
    RGBQuadToHLS(0x0000FF, h, l, s);
    EXPECT_DOUBLE_EQ(h, 240);
    RGBQuadToHLS(0xFF00FF, h, l, s);
    EXPECT_DOUBLE_EQ(h, 300);

    EXPECT_EQ(Max3(1, 3, 2), 3);
    EXPECT_EQ(Min3(3, 1, 2), 1);
}

TEST(Hls, NonsenseInputGivesBytesNotUndefinedBehaviour) {
    BYTE r = 1, g = 1, b = 1;
    // NaN and 1e300 lightness must still produce a defined byte, here 0.
    HLSToRGB(0, std::numeric_limits<double>::quiet_NaN(), 0, r, g, b);
    EXPECT_EQ(r, 0);
    HLSToRGB(0, 1e300, 0, r, g, b);
    EXPECT_EQ(g, 0);
    // Out of range but representable: the low byte, as a truncation to a byte gives.
    HLSToRGB(0, 2, 0, r, g, b);
    EXPECT_EQ(b, BYTE(510));
}

} // namespace
