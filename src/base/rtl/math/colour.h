// Colour conversions shared by the game data tables and the UI.
//
// RGB and HSL components are floats in [0, 1]; hue is a fraction of a full
// turn. The arithmetic is single precision throughout, with 1/3 and 2/3 as
// the constants 0.333333f and 0.666666f, so results match bit for bit.
#pragma once

#include <cstdint>

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);
void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);
// One component from the HSL helpers p and q at hue t (wrapped once into
// [0, 1]); clamped to [0, 1].
float ColorHueToRgb(float p, float q, float t);

// Averages count (at least 1) packed colours of 3 bytes, each byte on its
// own, rounding up.
void ColorAverage(uint32_t count, const uint8_t* colours, uint8_t* result);
