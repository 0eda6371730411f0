// The decoder's inner transforms: one portable single-precision set for
// every processor.
#pragma once

#include <cstdint>

// The long IMDCT of one subband: 18 lines in, 18 samples out (the first
// half of the windowed 36 plus the overlap), the second half kept as the
// new overlap. Odd subbands have their odd samples negated.
void Mp3ImdctLong(const float* in, uint32_t subband, float* out, float* overlap, const float* window);
// The same with three 12-point transforms of 6 lines each (window by window
// in the input), windowed and overlapped within the 36.
void Mp3ImdctShort(const float* in, uint32_t subband, float* out, float* overlap);
// Matrixing of a granule: the 32 subbands of 18 time samples each into the
// DCT x[32][18], and of one time slot's x into the 64 values V of the
// standard.
void Mp3Matrix(const float* subbands, float (*x)[18]);
void Mp3ExpandMatrix(const float (*x)[18], uint32_t slot, float* v);
// Windowing: 32 PCM samples from the 16 newest V (history[(phase + age) &
// 15]), written step bytes apart, rounded to nearest (or truncated) and
// saturated to 16 bits.
void Mp3Window(const float (*history)[64], uint32_t phase, uint8_t* pcm, uint32_t step, bool truncate);
// One sample in PCM units to 16 bits.
int16_t Mp3ToPcm(float v, bool truncate);
