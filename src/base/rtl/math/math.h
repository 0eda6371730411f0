// Math helpers shared by every module: bit positions, float rounding, the
// geometry of points, segments, lines, circles and planes, and table-driven
// approximations of 1/x, 1/sqrt(x) and sqrt(x).
//
// All float arithmetic is single precision and exact to IEEE rules; the
// build never relaxes it (no fast-math), which the rounding below relies on.
#pragma once

#include "core/error/error.h"

#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------
// Bits

// Index of the lowest set bit of x; 32 when x is 0 (callers pass non-zero
// masks, some rely on the 32).
inline uint32_t MathLowBitPos(uint32_t x) { return x ? uint32_t(__builtin_ctz(x)) : 32; }

// Index of the highest set bit of x, which must not be 0.
inline uint32_t MathHighBitPos(uint32_t x) {
    ASSERT(x);
    return 31 - uint32_t(__builtin_clz(x));
}

// True for 1, 2, 4, ... (not for 0).
inline bool MathIsPow2(uint32_t x) { return x && !(x & (x - 1)); }

// value rounded up to a multiple of multiple, a power of two.
inline uint32_t MathNextMultiplePow2(uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    return (value + multiple - 1) & ~(multiple - 1);
}

// The number of set bits.
inline uint32_t MathBitCount(uint32_t x) { return uint32_t(std::popcount(x)); }

// x rounded up to a multiple of 4 (row widths of byte grids read as words).
inline uint32_t MathRaise4(uint32_t x) {
    ASSERT(x <= 0xFFFFFFFCu);
    return (x + 3) & ~3u;
}

// The low bitCount bits set (0 to 32).
inline uint32_t MathBitMaskCreate(uint32_t bitCount) {
    ASSERT(bitCount <= 32);
    return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
}

// ---------------------------------------------------------------------------
// Rounding
//
// Adding 1.75 x 2^23 (or 1.5 x 2^23 for the unsigned forms) moves the value
// into the binade where one unit is the last mantissa bit, so the addition
// itself rounds to the nearest integer, ties to even, and the integer can be
// read off the low 22 bits of the sum's pattern (offset by 2^21 for the
// signed form). Ceiling and floor correct the rounded value by one when it
// lies on the wrong side of the input. Inputs outside the ranges, NaN among
// them, are fatal.

namespace IMath {
constexpr float ROUND_SIGNED = 14680064.0f;     // 1.75 x 2^23
constexpr float ROUND_UNSIGNED = 12582912.0f;   // 1.5 x 2^23

inline int32_t RoundSigned(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    float sum = val + ROUND_SIGNED;
    return int32_t(std::bit_cast<uint32_t>(sum) & 0x003FFFFF) - 0x00200000;
}
inline uint32_t RoundUnsigned(float val) { return std::bit_cast<uint32_t>(val + ROUND_UNSIGNED) & 0x003FFFFF; }
}  // namespace IMath

inline int32_t MathRoundToInt(float val) { return IMath::RoundSigned(val); }
inline int32_t MathCeilToInt(float val) {
    int32_t r = IMath::RoundSigned(val);
    return float(r) < val ? r + 1 : r;
}
inline int32_t MathFloorToInt(float val) {
    int32_t r = IMath::RoundSigned(val);
    return float(r) > val ? r - 1 : r;
}
inline float MathRound(float val) { return float(MathRoundToInt(val)); }
inline float MathCeil(float val) { return float(MathCeilToInt(val)); }
inline float MathFloor(float val) { return float(MathFloorToInt(val)); }

inline uint32_t MathRoundToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    return IMath::RoundUnsigned(val);
}
inline uint32_t MathCeilToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    uint32_t r = IMath::RoundUnsigned(val);
    return float(r) < val ? r + 1 : r;
}
inline uint32_t MathFloorToUnsigned(float val) {
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    uint32_t r = IMath::RoundUnsigned(val);
    return float(r) > val ? r - 1 : r;
}

// ---------------------------------------------------------------------------
// Geometry

struct CVector2 {
    float x, y;
};
struct CVector3 {
    float x, y, z;
};
// The points X with n . X + d = 0.
struct CPlane {
    float nx, ny, nz, d;
};
struct CCircle {
    float x, y;   // centre
    float r;
};

// The point of segment ab closest to p.
void MathClosestPointOnSegment(CVector3* out, const CVector3& p, const CVector3& a, const CVector3& b);

// The squared distance from p to the segment ab, and (Param) the fraction s
// in [0, 1] of the closest point a + s(b - a). A segment of zero length is
// the point a (s = 0).
float MathDistSqPointSegment(const CVector2& p, const CVector2& a, const CVector2& b);
float MathDistSqPointSegmentParam(const CVector2& p, const CVector2& a, const CVector2& b, float* s);

// Lines p + t d. 0 for parallel lines (cross(d1, d2) = 0, also when a
// direction is zero); else 1 with p1 + t1 d1 = p2 + t2 d2.
int MathIntersectLines(const CVector2& p1, const CVector2& d1, const CVector2& p2, const CVector2& d2,
                       float* t1, float* t2);
// 1 when the segments p1 + t1 d1 and p2 + t2 d2 (t in [0, 1]) meet at one
// point; parallel segments never do. No division, so no rounding at the ends.
int MathSegmentsIntersect(const CVector2& p1, const CVector2& d1, const CVector2& p2, const CVector2& d2);

// The line p + t d against the circle: 0 for a zero direction or a miss;
// else 1 with t1 <= t2 where the line enters and leaves the circle.
int MathIntersectLineCircle(const CCircle& circle, const CVector2& p, const CVector2& d, float* t1,
                            float* t2);
// The same for the segment t in [0, 1]: 1 when it enters or leaves the
// circle on the segment, or lies wholly inside (t1 < 0 and t2 > 1).
int MathIntersectSegmentCircle(const CCircle& circle, const CVector2& p, const CVector2& d, float* t1,
                               float* t2);

// The plane through a, b and c with normal normalise((c - b) x (a - b)).
// Collinear (or coincident) points give the zero normal and d = 0, which
// callers can test for.
void MathPlaneFromPoints(CPlane* out, const CVector3& a, const CVector3& b, const CVector3& c);

// The smaller of two floats; the second when they compare equal or either
// is NaN.
inline float MathMinFloat(const float* a, const float* b) { return *a < *b ? *a : *b; }

// Unit copies; a vector of length 0 (all components zero) stays the zero
// vector instead of becoming NaN.
void MathNormalize2(CVector2* dst, const CVector2& src);
void MathNormalize3(CVector3* dst, const CVector3& src);
void MathNormalizeInPlace2(CVector2* v);
void MathNormalizeInPlace3(CVector3* v);

// ---------------------------------------------------------------------------
// Approximations, in place on a positive float, each one table lookup and
// integer arithmetic on the float's pattern: about 8 good bits.
void MathFastRecip(float* x);
void MathFastRecipSqrt(float* x);
void MathFastSqrt(float* x);

// v scaled by MathFastRecipSqrt of its squared length: about 8 good bits.
// Callers pass non-zero vectors (a zero vector gives no useful result).
inline CVector3* MathNormalizeFast3(CVector3* out, const CVector3& v) {
    float scale = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastRecipSqrt(&scale);
    out->x = v.x * scale;
    out->y = v.y * scale;
    out->z = v.z * scale;
    return out;
}

// v scaled by MathFastRecipSqrt of its squared length, about 8 good bits;
// returns out (which may be &v). A zero vector gives no defined result:
// callers pass non-zero vectors.
CVector2* MathNormalizeFast2(CVector2* out, const CVector2& v);
