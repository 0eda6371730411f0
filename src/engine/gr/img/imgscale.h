// Resampling of "ARGB 8888" images with a four-tap cubic convolution filter
// whose outer lobes are set by a sharpness value: 0 is a smooth Hermite
// blend of the two nearest pixels, 0.5 the Catmull-Rom curve, larger values
// sharpen. Images tile: taps beyond an edge wrap to the opposite edge. Alpha
// is resampled first and the colour is weighted by alpha wherever the
// result is partly transparent, so fully transparent pixels lend no colour.
//
// Rows are packed (width x 4 bytes) and dims are at least 1 x 1. Nothing is
// allocated and nothing is kept between calls.
#pragma once

#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// The taps at a - 1, a, a + 1, a + 2 for a sample at a + t, 0 <= t < 1;
// the four add up to 1.
float ImgScaleB0(float t, float sharpness);
float ImgScaleB1(float t, float sharpness);
float ImgScaleB2(float t, float sharpness);
float ImgScaleB3(float t, float sharpness);

// Any pair of sizes; an exact halving to power-of-two dims takes the fast
// path of ImgScaleHalf.
void ImgScale(void* dest, Coord2u destDims, const void* source, Coord2u sourceDims, float sharpness);
void ImgScaleGeneral(void* dest, Coord2u destDims, const void* source, Coord2u sourceDims, float sharpness);
// The destination is half the source in both axes, both powers of two.
void ImgScaleHalf(void* dest, const void* source, Coord2u sourceDims, float sharpness);
