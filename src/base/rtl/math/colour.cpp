/*
 * Converts between RGB and HSL and averages packed colours. ColorHslToRgb reduces lightness and
 * saturation to the two levels p and q, then asks ColorHueToRgb for each channel at hues a third
 * of a turn apart. No state is kept, and results go out through the pointers.
 */
#include "base/rtl/math/colour.h"

#include "core/error/error.h"

#include <cstddef>

namespace {

constexpr float COLOR_ONE_THIRD = 0.333333f;
constexpr float COLOR_TWO_THIRDS = 0.666666f;

}  // namespace

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l) {
    float max = r > g ? r : g;
    if (b > max)
        max = b;
    float min = r < g ? r : g;
    if (b < min)
        min = b;
    *l = (max + min) / 2;
    float d = max - min;
    // Equal components leave here, before the divisions by d and by 2 - max - min, which is 0 for
    // white.
    if (d == 0) {
        *h = 0;
        *s = 0;
        return;
    }
    *s = *l < 0.5f ? d / (max + min) : d / (2 - max - min);

    float dr = (d / 2 + (max - r) / 6) / d;
    float dg = (d / 2 + (max - g) / 6) / d;
    float db = (d / 2 + (max - b) / 6) / d;
    float hue;
    // Red wins a tie for the maximum: magenta (1, 0, 1) gives 0.5 - 0.6667 = -0.1667, which wraps
    // to 0.8333.
    if (r == max)
        hue = db - dg;
    else if (g == max)
        hue = COLOR_ONE_THIRD + dr - db;
    else
        hue = COLOR_TWO_THIRDS + dg - dr;
    if (hue < 0)
        hue += 1;
    if (hue > 1)
        hue -= 1;
    *h = hue;
}

float ColorHueToRgb(float p, float q, float t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    float c;
    if (6 * t < 1)
        c = p + (q - p) * 6 * t;
    else if (2 * t < 1)
        c = q;
    else if (3 * t < 2)
        c = p + (q - p) * (COLOR_TWO_THIRDS - t) * 6;
    else
        c = p;
    return c < 0 ? 0 : c > 1 ? 1 : c;
}

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b) {
    if (s == 0) {
        *r = *g = *b = l;
        return;
    }
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    *r = ColorHueToRgb(p, q, h + COLOR_ONE_THIRD);
    *g = ColorHueToRgb(p, q, h);
    *b = ColorHueToRgb(p, q, h - COLOR_ONE_THIRD);
}

void ColorAverage(uint32_t count, const uint8_t* colours, uint8_t* result) {
    ASSERT(count);
    for (uint32_t channel = 0; channel < 3; ++channel) {
        // The mean of the complements, rounded down, is the mean rounded up.
        uint64_t sum = 0;
        // Bytes 0 and 1 sum to 255 + 254 = 509; 509 / 2 = 254, and 255 - 254 = 1.
        for (uint32_t i = 0; i < count; ++i)
            sum += 255 - colours[size_t(i) * 3 + channel];
        result[channel] = uint8_t(255 - sum / count);
    }
}
