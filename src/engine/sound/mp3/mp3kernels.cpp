#include "engine/sound/mp3/mp3kernels.h"

#include "engine/sound/mp3/mp3tables.h"

#include <cmath>
#include <cstring>

namespace {

// A DCT-II of N values by halving (even outputs from the sums, odd ones
// from the scaled differences), level the depth in the scale table.
template <int N>
inline void Dct(const float* in, float* out, int level) {
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        float a[N / 2], b[N / 2], ea[N / 2], eb[N / 2];
        const float* scale = g_mp3.dctScale[level];
        for (int n = 0; n < N / 2; ++n) {
            a[n] = in[n] + in[N - 1 - n];
            b[n] = (in[n] - in[N - 1 - n]) * scale[n];
        }
        Dct<N / 2>(a, ea, level + 1);
        Dct<N / 2>(b, eb, level + 1);
        for (int k = 0; k < N / 2 - 1; ++k) {
            out[2 * k] = ea[k];
            out[2 * k + 1] = eb[k] + eb[k + 1];
        }
        out[N - 2] = ea[N / 2 - 1];
        out[N - 1] = eb[N / 2 - 1];
    }
}

}  // namespace

void Mp3ImdctLong(const float* in, uint32_t subband, float* out, float* overlap, const float* window) {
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

void Mp3Matrix(const float* subbands, float* v) {
    float s[32], x[32];
    for (int k = 0; k < 32; ++k)
        s[k] = subbands[k * 18];
    Dct<32>(s, x, 0);
    // V[i] = X'[i + 16] of the DCT extended by its symmetries.
    for (int i = 0; i < 16; ++i)
        v[i] = x[i + 16];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i)
        v[i] = -x[48 - i];
    for (int i = 48; i < 64; ++i)
        v[i] = -x[i - 48];
}

int16_t Mp3ToPcm(float v, bool truncate) {
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(truncate ? static_cast<int32_t>(v) : static_cast<int32_t>(std::lrint(v)));
}

void Mp3Window(const float (*history)[64], uint32_t phase, uint8_t* pcm, uint32_t step, bool truncate) {
    alignas(16) float acc[32] = {};
    for (uint32_t age = 0; age < 16; ++age) {
        const float* v = history[(phase + age) & 15] + (age & 1) * 32;
        const float* d = g_mp3.synthWindow[age];
        for (int j = 0; j < 32; ++j)
            acc[j] += d[j] * v[j];
    }
    for (int j = 0; j < 32; ++j) {
        const int16_t s = Mp3ToPcm(acc[j], truncate);
        std::memcpy(pcm + j * step, &s, 2);
    }
}
