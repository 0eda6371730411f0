// What the particle effects share: the run time's standard generator, the
// ranges of their settings, random vectors, the tables of colour and size
// over age, and the lookup of an effect's object from its handle.
//
// The generator is the C run time's rand: one linear congruential state per
// thread, state = state x 214013 + 2531011, each draw bits 16 to 30 of the
// new state. Effects take their numbers from it in a fixed order, so a
// seeded thread replays an effect exactly; anything else on the thread that
// draws shifts the sequence, as it does in the original.
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>

class CGrDynGeo;

constexpr uint32_t GR_RAND_MAX = 32767;

// 0 to 32767.
uint32_t GrRand();
// A new thread starts with seed 1.
void GrRandSeed(uint32_t seed);

// A range stored as (min, span).
struct GrRange {
    float min = 0;
    float span = 0;
};
// Asserts "range.min <= range.max".
GrRange GrRangeMake(const GrRangeF& range);
// min when span is 0 (no draw), else R span / 32767 + min (one draw).
float GrRangeValue(const GrRange& range);
inline bool GrRangeIsZero(const GrRange& range) { return range.min == 0 && range.span == 0; }

// With min 0: a uniform point in the ball of radius span (none for span
// 0); else a random direction of length the range's value.
void GrRandomVectorInRange(GrVector3* out, const GrRange& range);
// The same, turned to the side of normal.
void GrRandomVectorInHemisphere(GrVector3* out, const GrRange& range, const GrVector3& normal);

// Tables over age: n = min(maxCount, floor(60 L) + 1) samples for the longest
// age L, rate = (n - 1) / L samples per second.
void IGrFxTableSize(float longestAge, uint32_t maxCount, uint32_t* count, float* rate);
// Samples of keys (times ascending) at ages 0, 1/rate, 2/rate, ...: piecewise
// linear, clamped to the first and last key; colours per byte, truncated.
void IGrFxSampleColors(uint32_t* out, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                       const uint32_t* keyColors);
void IGrFxSampleFloats(float* out, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                       const float* keyValues);

// Every byte halved, for draws whose material asks for it (draw flag 0x2000).
constexpr uint32_t GR_DRAW_HALF_COLOR = 0x2000;
inline uint32_t IGrFxHalveColor(uint32_t color) { return (color >> 1) & 0x7F7F7F7F; }

// The drawable geometry behind an effect's handle: "ptr" when it resolves to
// nothing; an object of another id type logs and asserts
// "ptr->m_type == type"; one of another kind asserts "ptr".
CGrDynGeo* IGrFxFromHandle(HHandle handle);
// The bounds rule of drawable geometry: zero beyond plus or minus 1e6.
void IGrFxSetBounds(CGrDynGeo* geometry, const GrVector3& min, const GrVector3& max);

// The view matrix of a draw as a GrMatrix: the geometry fill hands over the
// view's device form (the 4 x 4 transpose, GrMatrixToDeviceAffine), or null
// for none (identity).
void IGrFxViewFromDevice(GrMatrix* out, const float* device);
