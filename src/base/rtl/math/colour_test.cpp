/*
 * Checks the colour conversions against hand-worked tables, then against each other, and the byte
 * average against exact results. The tables reach the grey case, each channel as the maximum and
 * both lightness formulas; a seeded random round trip covers the space in between. The conversions
 * are compared within small tolerances, the bytes exactly.
 */
#include "base/rtl/math/colour.h"

#include "testing/zv_test.h"

#include <cmath>
#include <random>

namespace {

TEST(Colour, RgbToHslCases) {
    struct Case {
        float r, g, b;
        float h, s, l;
    };
    // The last row by hand: max + min = 1.6 gives l = 0.8, d = 0.2 gives s = 0.2 / 0.4 = 0.5, and
    // h = db - dg = 0.6667 - 0.5833 = 0.0833.
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5f},                  // red
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},         // grey: no hue, no saturation
        {0, 1, 0, 0.333333f, 1, 0.5f},          // green
        {0, 0, 1, 0.666666f, 1, 0.5f},          // blue
        {1, 1, 1, 0, 0, 1},                     // white
        {0, 0, 0, 0, 0, 0},                     // black
        {1, 0, 1, 0.833333f, 1, 0.5f},          // magenta: red is the maximum, hue wraps
        {0.75f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
        {0.9f, 0.8f, 0.7f, 0.0833333f, 0.5f, 0.8f},   // light: s uses 2 - max - min
    };
    for (const Case& c : cases) {
        float h, s, l;
        ColorRgbToHsl(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(l, c.l, 1e-6f) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Colour, HslToRgbCases) {
    struct Case {
        float h, s, l;
        float r, g, b;
    };
    // The last row by hand: q = 0.75 + 1 - 0.75 = 1 and p = 1.5 - 1 = 0.5. Red is read at hue
    // 0.8333, past two thirds, and gets p; green at 0.5 and blue at 0.1667 get q within rounding.
    const Case cases[] = {
        {0, 1, 0.5f, 1, 0, 0},                 // back to red
        {0.4f, 0, 0.25f, 0.25f, 0.25f, 0.25f}, // no saturation: grey of the lightness
        {0.333333f, 1, 0.5f, 0, 1, 0},
        {0.666666f, 1, 0.5f, 0, 0, 1},
        {0, 0.5f, 0.5f, 0.75f, 0.25f, 0.25f},
        {0.5f, 1, 0.75f, 0.5f, 1, 1},          // l above 0.5: q = l + s - l s
    };
    for (const Case& c : cases) {
        float r, g, b;
        ColorHslToRgb(c.h, c.s, c.l, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5f) << c.h << "," << c.s << "," << c.l;
        EXPECT_NEAR(g, c.g, 1e-5f) << c.h << "," << c.s << "," << c.l;
        EXPECT_NEAR(b, c.b, 1e-5f) << c.h << "," << c.s << "," << c.l;
    }
}

TEST(Colour, HueToRgbWrapsOnceAndClamps) {
    // 0.1 lies on the rising ramp below 1/6: 0.2 + 0.6 x 0.6 = 0.56.
    EXPECT_FLOAT_EQ(ColorHueToRgb(0.2f, 0.8f, -0.9f), 0.2f + 0.6f * 6 * 0.1f);   // t + 1 = 0.1
    // 0.3 lies between 1/6 and 1/2, where the result is q; 0.9 below is past 2/3, where it is p.
    EXPECT_FLOAT_EQ(ColorHueToRgb(0.2f, 0.8f, 1.3f), 0.8f);                     // t - 1 = 0.3
    EXPECT_FLOAT_EQ(ColorHueToRgb(0.2f, 0.8f, 0.9f), 0.2f);
    EXPECT_EQ(ColorHueToRgb(-0.5f, 0.5f, 0.9f), 0.0f);   // clamped below
    EXPECT_EQ(ColorHueToRgb(0.5f, 1.5f, 0.3f), 1.0f);    // and above
}

TEST(Colour, RoundTripKeepsColours) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 10000; ++i) {
        float r = unit(rng), g = unit(rng), b = unit(rng);
        float h, s, l, r2, g2, b2;
        ColorRgbToHsl(r, g, b, &h, &s, &l);
        // Both ends are allowed: a tiny negative hue plus 1 can round to exactly 1, and the wrap
        // leaves 1 as it is.
        ASSERT_GE(h, 0);
        ASSERT_LE(h, 1);
        ColorHslToRgb(h, s, l, &r2, &g2, &b2);
        // 1/3 and 2/3 are six-digit constants, so hue carries a little error.
        ASSERT_NEAR(r, r2, 1e-4f);
        ASSERT_NEAR(g, g2, 1e-4f);
        ASSERT_NEAR(b, b2, 1e-4f);
    }
}

TEST(Colour, AverageRoundsUpPerByte) {
    struct Case {
        std::vector<uint8_t> colours;
        uint8_t expected[3];
    };
    // In the third row the first byte has complements 255 + 255 + 0 = 510, so 255 - 170 = 85; the
    // last has 764 / 3 = 254, so 1.
    const Case cases[] = {
        {{0, 10, 255, 1, 10, 254}, {1, 10, 255}},   // 0 and 1 give 1
        {{7, 8, 9}, {7, 8, 9}},                     // one colour
        {{0, 0, 0, 0, 0, 0, 255, 255, 1}, {85, 85, 1}},
        {{255, 255, 255, 255, 255, 255}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        uint8_t result[3];
        ColorAverage(uint32_t(c.colours.size() / 3), c.colours.data(), result);
        EXPECT_EQ(result[0], c.expected[0]);
        EXPECT_EQ(result[1], c.expected[1]);
        EXPECT_EQ(result[2], c.expected[2]);
    }
    uint8_t result[3];
    EXPECT_ASSERT(ColorAverage(0, nullptr, result), "count");
}

}  // namespace
