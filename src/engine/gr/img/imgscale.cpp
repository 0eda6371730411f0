#include "engine/gr/img/imgscale.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"

#include <cstddef>
#include <cstring>

namespace {

bool IsPow2(uint32_t v) { return v && !(v & (v - 1)); }

uint32_t Wrap(int32_t v, uint32_t size) {
    const int32_t n = int32_t(size);
    const int32_t m = v % n;
    return uint32_t(m < 0 ? m + n : m);
}

// 0..255, ties to even; the clamp keeps the rounding's range checks out of
// reach whatever the overshoot of the outer lobes.
uint32_t ClampRound(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v > 255.0f)
        v = 255.0f;
    return MathRoundToUnsigned(v);
}

// Four floats the compiler keeps in one register (GCC and Clang vector
// extensions, which map to SSE here and to plain code elsewhere).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// ClampRound on four lanes at once.
inline Int4 ClampRound4(Float4 v) {
    const Float4 zero = {0, 0, 0, 0}, top = {255.0f, 255.0f, 255.0f, 255.0f};
    v = v > zero ? v : zero;   // NaN too
    v = v > top ? top : v;
    Int4 bits;
    const Float4 shifted = v + IMath::ROUND_UNSIGNED;
    std::memcpy(&bits, &shifted, sizeof(bits));
    return bits & 0x003FFFFF;
}

// A pixel's alpha, blue, green and red in that order, and its blue, green,
// red and a zero for the alpha-weighted half.
inline Float4 Abgr(uint32_t p) {
    const Int4 v = {int32_t(p >> 24), int32_t(p & 0xFF), int32_t((p >> 8) & 0xFF), int32_t((p >> 16) & 0xFF)};
    return __builtin_convertvector(v, Float4);
}
inline Float4 Bgr0(Float4 abgr) { return Float4{abgr[1], abgr[2], abgr[3], 0.0f}; }

// The sums of one destination pixel over its weighted source pixels:
// lo = alpha and the plain colour channels (blue, green, red), hi = the
// alpha-weighted colour channels and a spare lane.
struct Sums {
    Float4 lo = {0, 0, 0, 0}, hi = {0, 0, 0, 0};

    void Add(uint32_t p, float w) {
        const Float4 abgr = Abgr(p);
        const Float4 weighted = w * abgr;   // lane 0: weight x alpha
        lo += weighted;
        hi += weighted[0] * Bgr0(abgr);
    }
    void Add(const Sums& other, float w) {
        lo += w * other.lo;
        hi += w * other.hi;
    }

    uint32_t Pixel() const {
        const float alphaSum = lo[0] < 0.0f ? 0.0f : (lo[0] > 255.0f ? 255.0f : lo[0]);
        const uint32_t alpha = ClampRound(alphaSum);
        // Blue, green and red, plain or weighted by alpha, rounded side by
        // side; the fourth lane is not used.
        const Float4 plain = __builtin_shufflevector(lo, lo, 1, 2, 3, 0);
        const Int4 c = ClampRound4(alpha == 0 || alpha == 255 ? plain : hi / alphaSum);
        return alpha << 24 | uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
    }
};

// Source columns of one destination row, summed down the four rows with
// the row weights, so that each destination pixel needs only its four
// columns. Filled over a window of unwrapped column numbers, as far ahead as
// the strip of destination pixels needs; a pixel whose taps leave the
// window starts a new one.
constexpr int32_t COLUMN_WINDOW = 256;

struct ColumnWindow {
    Sums sums[COLUMN_WINDOW];
    int32_t first = 0;    // unwrapped column of sums[0]
    int32_t filled = 0;   // columns filled from first

    // Starts the window at column and fills it up to last (or as far as it
    // reaches).
    void Fill(int32_t column, int32_t last, const uint32_t* const rows[4], const float wy[4], uint32_t width) {
        first = column;
        filled = last - column + 1 < COLUMN_WINDOW ? last - column + 1 : COLUMN_WINDOW;
        uint32_t x = Wrap(column, width);
        for (int32_t i = 0; i < filled; ++i) {
            Sums& v = sums[i];
            v = Sums();
            for (uint32_t r = 0; r < 4; ++r)
                v.Add(rows[r][x], wy[r]);
            if (++x == width)
                x = 0;
        }
    }
};

void Taps(float t, float sharpness, float w[4]) {
    w[0] = ImgScaleB0(t, sharpness);
    w[1] = ImgScaleB1(t, sharpness);
    w[2] = ImgScaleB2(t, sharpness);
    w[3] = ImgScaleB3(t, sharpness);
}

// The half-way weights with exact sums: the factors are halves and small
// integers, so double precision holds every intermediate of a float
// sharpness.
double ExactB0(double s) { return s * (2 * 0.25 - 0.125 - 0.5); }
double ExactB1(double s) { return (2 - s) * 0.125 + (s - 3) * 0.25 + 1; }
double ExactB2(double s) { return (s - 2) * 0.125 + (3 - 2 * s) * 0.25 + s * 0.5; }
double ExactB3(double s) { return s * (0.125 - 0.25); }

}  // namespace

float ImgScaleB0(float t, float s) {
    const float t2 = t * t, t3 = t2 * t;
    return s * (2 * t2 - t3 - t);
}
float ImgScaleB1(float t, float s) {
    const float t2 = t * t, t3 = t2 * t;
    return (2 - s) * t3 + (s - 3) * t2 + 1;
}
float ImgScaleB2(float t, float s) {
    const float t2 = t * t, t3 = t2 * t;
    return (s - 2) * t3 + (3 - 2 * s) * t2 + s * t;
}
float ImgScaleB3(float t, float s) {
    const float t2 = t * t, t3 = t2 * t;
    return s * (t3 - t2);
}

void ImgScale(void* dest, Coord2u destDims, const void* source, Coord2u sourceDims, float sharpness) {
    if (IsPow2(destDims.x) && IsPow2(destDims.y) && sourceDims.x == 2 * destDims.x && sourceDims.y == 2 * destDims.y)
        ImgScaleHalf(dest, source, sourceDims, sharpness);
    else
        ImgScaleGeneral(dest, destDims, source, sourceDims, sharpness);
}

void ImgScaleGeneral(void* dest, Coord2u destDims, const void* source, Coord2u sourceDims, float sharpness) {
    ASSERT(dest && source);
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    const auto* src = static_cast<const uint32_t*>(source);
    auto* out = static_cast<uint32_t*>(dest);
    const float invX = 1.0f / float(destDims.x);
    const float invY = 1.0f / float(destDims.y);
    // Column weights are the same on every row: they are worked out for a
    // strip of destination columns at a time, and the rows run inside it.
    constexpr uint32_t STRIP = 128;
    int32_t stripColumn[STRIP];
    float stripWeights[STRIP][4];
    ColumnWindow window;
    for (uint32_t j0 = 0; j0 < destDims.x; j0 += STRIP) {
        const uint32_t width = destDims.x - j0 < STRIP ? destDims.x - j0 : STRIP;
        for (uint32_t j = 0; j < width; ++j) {
            const float sx = (float(j0 + j) + 0.5f) * float(sourceDims.x) * invX - 0.5f;
            const int32_t ax = MathFloorToInt(sx);
            stripColumn[j] = ax - 1;
            Taps(sx - float(ax), sharpness, stripWeights[j]);
        }
        for (uint32_t i = 0; i < destDims.y; ++i) {
            const float sy = (float(i) + 0.5f) * float(sourceDims.y) * invY - 0.5f;
            const int32_t ay = MathFloorToInt(sy);
            float wy[4];
            Taps(sy - float(ay), sharpness, wy);
            const uint32_t* rows[4];
            for (int32_t k = 0; k < 4; ++k)
                rows[k] = src + size_t(Wrap(ay - 1 + k, sourceDims.y)) * sourceDims.x;
            const int32_t last = stripColumn[width - 1] + 3;
            window.Fill(stripColumn[0], last, rows, wy, sourceDims.x);
            uint32_t* outRow = out + size_t(i) * destDims.x + j0;
            for (uint32_t j = 0; j < width; ++j) {
                const int32_t column = stripColumn[j];
                // The window must hold all four taps: start it at the first.
                if (column < window.first || column + 3 >= window.first + window.filled)
                    window.Fill(column, last, rows, wy, sourceDims.x);
                const Sums* taps = &window.sums[column - window.first];
                Sums sums;
                for (int32_t c = 0; c < 4; ++c)
                    sums.Add(taps[c], stripWeights[j][c]);
                outRow[j] = sums.Pixel();
            }
        }
    }
}

void ImgScaleHalf(void* dest, const void* source, Coord2u sourceDims, float sharpness) {
    ASSERT(dest && source);
    ASSERT(IsPow2(sourceDims.x) && IsPow2(sourceDims.y) && sourceDims.x >= 2 && sourceDims.y >= 2);
    {
        const double b12 = ExactB1(sharpness);
        const double b03 = ExactB0(sharpness);
        ASSERT_MSG(b12 == ExactB2(sharpness), "b12 == B2(0.5f, sharpness)");
        ASSERT_MSG(b03 == ExactB3(sharpness), "b03 == B3(0.5f, sharpness)");
    }
    const float e = -sharpness / 8;
    const float m = (sharpness + 4) / 8;
    const float w[4] = {e, m, m, e};
    const uint32_t first = e == 0.0f ? 1 : 0;
    const auto* src = static_cast<const uint32_t*>(source);
    auto* out = static_cast<uint32_t*>(dest);
    const uint32_t maskX = sourceDims.x - 1, maskY = sourceDims.y - 1;
    const uint32_t destX = sourceDims.x / 2, destY = sourceDims.y / 2;
    for (uint32_t y = 0; y < destY; ++y) {
        const uint32_t* rows[4];
        for (uint32_t k = 0; k < 4; ++k)
            rows[k] = src + size_t((2 * y + k - 1) & maskY) * sourceDims.x;
        for (uint32_t x = 0; x < destX; ++x) {
            // Sharpness 0, the mip builder's, leaves only the inner taps.
            Sums sums;
            for (uint32_t r = first; r < 4 - first; ++r)
                for (uint32_t c = first; c < 4 - first; ++c)
                    sums.Add(rows[r][(2 * x + c - 1) & maskX], w[r] * w[c]);
            *out++ = sums.Pixel();
        }
    }
}
