#include "engine/sound/mp3/mp3kernels.h"

#include "engine/sound/mp3/mp3tables.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// DCT-IIs of N values by halving (even outputs from the sums, odd ones from
// the scaled differences), level the depth in the scale table; done for the
// 18 time slots of a granule at once, which the vectoriser runs side by side.
template <int N>
inline void Dct(const float (*in)[18], float (*out)[18], int level) {
    if constexpr (N == 1) {
        for (int t = 0; t < 18; ++t)
            out[0][t] = in[0][t];
    } else {
        alignas(16) float a[N / 2][18], b[N / 2][18], ea[N / 2][18], eb[N / 2][18];
        const float* scale = g_mp3.dctScale[level];
        for (int n = 0; n < N / 2; ++n) {
            const float sc = scale[n];
            for (int t = 0; t < 18; ++t) {
                a[n][t] = in[n][t] + in[N - 1 - n][t];
                b[n][t] = (in[n][t] - in[N - 1 - n][t]) * sc;
            }
        }
        Dct<N / 2>(a, ea, level + 1);
        Dct<N / 2>(b, eb, level + 1);
        for (int k = 0; k < N / 2 - 1; ++k)
            for (int t = 0; t < 18; ++t) {
                out[2 * k][t] = ea[k][t];
                out[2 * k + 1][t] = eb[k][t] + eb[k + 1][t];
            }
        for (int t = 0; t < 18; ++t) {
            out[N - 2][t] = ea[N / 2 - 1][t];
            out[N - 1][t] = eb[N / 2 - 1][t];
        }
    }
}

}  // namespace

namespace {

// A subband without data only hands on its overlap.
inline bool Silent(const float* in, float* out, uint32_t subband, float* overlap) {
    for (int i = 0; i < 18; ++i)
        if (in[i] != 0.0f)
            return false;
    for (int i = 0; i < 18; ++i) {
        out[i] = (subband & 1) && (i & 1) ? -overlap[i] : overlap[i];
        overlap[i] = 0.0f;
    }
    return true;
}

}  // namespace

void Mp3ImdctLong(const float* in, uint32_t subband, float* out, float* overlap, const float* window) {
    if (Silent(in, out, subband, overlap))
        return;
    // The 36-point IMDCT is an 18-point DCT-IV z, unfolded: x[i] = z[i + 9]
    // for i < 9, -z[26 - i] for i < 27, -z[i - 27] above.
    float z[18] = {};
    for (int k = 0; k < 18; ++k) {
        const float x = in[k];
        const float* c = g_mp3.imdctLong[k];
        for (int m = 0; m < 18; ++m)
            z[m] += x * c[m];
    }
    float x[36];
    for (int i = 0; i < 9; ++i)
        x[i] = z[i + 9];
    for (int i = 9; i < 27; ++i)
        x[i] = -z[26 - i];
    for (int i = 27; i < 36; ++i)
        x[i] = -z[i - 27];
    for (int i = 0; i < 18; ++i) {
        out[i] = x[i] * window[i] + overlap[i];
        overlap[i] = x[18 + i] * window[18 + i];
    }
    if (subband & 1)
        for (int i = 1; i < 18; i += 2)
            out[i] = -out[i];
}

void Mp3ImdctShort(const float* in, uint32_t subband, float* out, float* overlap) {
    if (Silent(in, out, subband, overlap))
        return;
    float buf[36] = {};
    const float* window = g_mp3.imdctWindow[2];
    for (int w = 0; w < 3; ++w) {
        float y[12] = {};
        for (int k = 0; k < 6; ++k) {
            const float x = in[w * 6 + k];
            const float* c = g_mp3.imdctShort[k];
            for (int i = 0; i < 12; ++i)
                y[i] += x * c[i];
        }
        for (int i = 0; i < 12; ++i)
            buf[6 + 6 * w + i] += y[i] * window[i];
    }
    for (int i = 0; i < 18; ++i) {
        out[i] = buf[i] + overlap[i];
        overlap[i] = buf[18 + i];
    }
    if (subband & 1)
        for (int i = 1; i < 18; i += 2)
            out[i] = -out[i];
}

void Mp3Matrix(const float* subbands, float (*x)[18]) {
    Dct<32>(reinterpret_cast<const float(*)[18]>(subbands), x, 0);
}

void Mp3ExpandMatrix(const float (*x)[18], uint32_t slot, float* v) {
    // V[i] = X'[i + 16] of the DCT extended by its symmetries.
    for (int i = 0; i < 16; ++i)
        v[i] = x[i + 16][slot];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i)
        v[i] = -x[48 - i][slot];
    for (int i = 48; i < 64; ++i)
        v[i] = -x[i - 48][slot];
}

namespace {

// Round to nearest (ties to even, the processor's default mode) by the sum
// with 1.5 * 2^23, whose low mantissa bits then hold the integer; exact for
// the clamped range, and as plain as the vectoriser likes it.
inline int32_t RoundToInt(float v) {
    return std::bit_cast<int32_t>(v + 12582912.0f) - 0x4B400000;
}

// In the forms of the processor's min and max, which the vectoriser uses.
inline float Clamp(float v) {
    v = v < 32767.0f ? v : 32767.0f;
    return v > -32768.0f ? v : -32768.0f;
}

}  // namespace

int16_t Mp3ToPcm(float v, bool truncate) {
    v = Clamp(v);
    return static_cast<int16_t>(truncate ? static_cast<int32_t>(v) : RoundToInt(v));
}

void Mp3Window(const float (*history)[64], uint32_t phase, uint8_t* pcm, uint32_t step, bool truncate) {
    // Sixteen samples at a time over all 16 ages: the sums stay in
    // registers, and enough of them run side by side to hide the adds'
    // latency.
    const float* v[16];
    for (uint32_t age = 0; age < 16; ++age)
        v[age] = history[(phase + age) & 15] + (age & 1) * 32;
    alignas(16) float acc[32];
    for (int j0 = 0; j0 < 32; j0 += 16) {
        float a[16];
        for (int j = 0; j < 16; ++j)
            a[j] = g_mp3.synthWindow[0][j0 + j] * v[0][j0 + j];
        for (uint32_t age = 1; age < 16; ++age) {
            const float* d = g_mp3.synthWindow[age] + j0;
            const float* h = v[age] + j0;
            for (int j = 0; j < 16; ++j)
                a[j] += d[j] * h[j];
        }
        for (int j = 0; j < 16; ++j)
            acc[j0 + j] = a[j];
    }
    alignas(16) int32_t out[32];
    if (truncate) {
        for (int j = 0; j < 32; ++j)
            out[j] = static_cast<int32_t>(Clamp(acc[j]));
    } else {
        for (int j = 0; j < 32; ++j)
            out[j] = RoundToInt(Clamp(acc[j]));
    }
    for (int j = 0; j < 32; ++j) {
        const int16_t s = static_cast<int16_t>(out[j]);
        std::memcpy(pcm + j * step, &s, 2);
    }
}
