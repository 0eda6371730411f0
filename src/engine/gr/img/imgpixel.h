// Inside the image library: pixel access and the conversions of one pixel
// to and from "ARGB 8888" that the pixel and blending blitters share. The
// channel rules are those of the precision table (imgfmt.h), written as the
// shifts its formulas are, so that the loops need no table reads.
#pragma once

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>
#include <cstring>

namespace IImg {

// Pixels of 1, 2 and 4 bytes are read through types that may lie at any
// address, so that rows of any alignment work and the vectoriser sees plain
// array accesses; 3-byte pixels go byte by byte.
typedef uint8_t PxU8;
typedef uint16_t PxU16 __attribute__((aligned(1)));
typedef uint32_t PxU32 __attribute__((aligned(1)));

struct Px8 {
    using T = PxU8;
    static constexpr uint32_t BYTES = 1;
};
struct Px16 {
    using T = PxU16;
    static constexpr uint32_t BYTES = 2;
};
struct Px24 {
    static constexpr uint32_t BYTES = 3;
    static uint32_t Get(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
    static void Put(uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
};
struct Px32 {
    using T = PxU32;
    static constexpr uint32_t BYTES = 4;
};

template <class P>
inline uint32_t PxGet(const uint8_t* row, uint32_t x) {
    if constexpr (P::BYTES == 3)
        return P::Get(row + 3 * x);
    else
        return reinterpret_cast<const typename P::T*>(row)[x];
}
template <class P>
inline void PxPut(uint8_t* row, uint32_t x, uint32_t v) {
    if constexpr (P::BYTES == 3)
        P::Put(row + 3 * x, v);
    else
        reinterpret_cast<typename P::T*>(row)[x] = static_cast<typename P::T>(v);
}

#if defined(__SSE2__)
// Whether the vector loops may take their AVX2 form: the build targets
// plain x86-64, so the choice is made once, when the program runs.
inline bool HasAvx2() {
    static const bool s_avx2 = __builtin_cpu_supports("avx2");
    return s_avx2;
}
#endif

template <class D, class S, class Fn>
inline void ConvertRow(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t width, Fn fn) {
    for (uint32_t x = 0; x < width; ++x)
        PxPut<D>(d, x, fn(PxGet<S>(s, x)));
}

template <class D, class S, class Fn>
inline void BlendRow(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t width, Fn fn) {
    for (uint32_t x = 0; x < width; ++x)
        PxPut<D>(d, x, fn(PxGet<D>(d, x), PxGet<S>(s, x)));
}

// Every destination pixel of the region from its source pixel. Source and
// destination never overlap.
template <class D, class S, class Fn>
inline void ConvertLoop(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, Coord2u dims,
                        Fn fn) {
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch)
        ConvertRow<D, S>(d, s, dims.x, fn);
}

// Every destination pixel of the region from itself and its source pixel.
template <class D, class S, class Fn>
inline void BlendLoop(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, Coord2u dims,
                      Fn fn) {
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch)
        BlendRow<D, S>(d, s, dims.x, fn);
}

// The precision rules (EQ_UP(8, n), EQ_DN(n, 8)).
constexpr uint32_t Up4(uint32_t a) { return a * 17; }
constexpr uint32_t Up5(uint32_t a) { return (a << 3) | (a >> 2); }
constexpr uint32_t Up6(uint32_t a) { return (a << 2) | (a >> 4); }
constexpr uint32_t Dn4(uint32_t a) { return (a - (a >> 4) + 8) >> 4; }
constexpr uint32_t Dn5(uint32_t a) { return (a - (a >> 5) + 4) >> 3; }
constexpr uint32_t Dn6(uint32_t a) { return (a - (a >> 6) + 2) >> 2; }

constexpr uint32_t A(uint32_t argb) { return argb >> 24; }
constexpr uint32_t R(uint32_t argb) { return (argb >> 16) & 0xFF; }
constexpr uint32_t G(uint32_t argb) { return (argb >> 8) & 0xFF; }
constexpr uint32_t B(uint32_t argb) { return argb & 0xFF; }
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
constexpr uint32_t Grey(uint32_t a, uint32_t l) { return (a << 24) | (l * 0x010101u); }
// Luminance: the weights add up to 65793, so white gives 255 and grey
// gives itself.
constexpr uint32_t Lum(uint32_t argb) { return (14443 * R(argb) + 46649 * G(argb) + 4701 * B(argb)) >> 16; }

// To "ARGB 8888".
constexpr uint32_t FromXrgb8888(uint32_t v) { return v | 0xFF000000u; }
constexpr uint32_t FromArgb4444(uint32_t v) {
    return Argb(Up4(v >> 12), Up4((v >> 8) & 15), Up4((v >> 4) & 15), Up4(v & 15));
}
constexpr uint32_t FromArgb1555(uint32_t v) {
    return Argb((v & 0x8000) ? 255 : 0, Up5((v >> 10) & 31), Up5((v >> 5) & 31), Up5(v & 31));
}
constexpr uint32_t FromRgb888(uint32_t v) { return v | 0xFF000000u; }
constexpr uint32_t FromRgb565(uint32_t v) { return Argb(255, Up5(v >> 11), Up6((v >> 5) & 63), Up5(v & 31)); }
constexpr uint32_t FromRgb555(uint32_t v) { return Argb(255, Up5((v >> 10) & 31), Up5((v >> 5) & 31), Up5(v & 31)); }
constexpr uint32_t FromAl88(uint32_t v) { return Grey(v >> 8, v & 0xFF); }
constexpr uint32_t FromAl44(uint32_t v) { return Grey(Up4(v >> 4), Up4(v & 15)); }
constexpr uint32_t FromAl8(uint32_t v) { return Grey(v, v); }
constexpr uint32_t FromL8(uint32_t v) { return Grey(255, v); }
constexpr uint32_t FromA8(uint32_t v) { return (v << 24) | 0xFFFFFFu; }
constexpr uint32_t FromVu88(uint32_t v) { return Argb(255, (v & 0xFF) ^ 0x80, ((v >> 8) & 0xFF) ^ 0x80, 255); }
uint32_t FromR32f(uint32_t bits);

// From "ARGB 8888".
constexpr uint32_t ToArgb4444(uint32_t c) { return (Dn4(A(c)) << 12) | (Dn4(R(c)) << 8) | (Dn4(G(c)) << 4) | Dn4(B(c)); }
constexpr uint32_t ToArgb1555(uint32_t c) {
    return ((A(c) >> 7) << 15) | (Dn5(R(c)) << 10) | (Dn5(G(c)) << 5) | Dn5(B(c));
}
constexpr uint32_t ToRgb888(uint32_t c) { return c & 0xFFFFFF; }
constexpr uint32_t ToRgb565(uint32_t c) { return (Dn5(R(c)) << 11) | (Dn6(G(c)) << 5) | Dn5(B(c)); }
constexpr uint32_t ToRgb555(uint32_t c) { return (Dn5(R(c)) << 10) | (Dn5(G(c)) << 5) | Dn5(B(c)); }
constexpr uint32_t ToAl88(uint32_t c) { return (A(c) << 8) | Lum(c); }
constexpr uint32_t ToAl44(uint32_t c) { return (Dn4(A(c)) << 4) | Dn4(Lum(c)); }
constexpr uint32_t ToL8(uint32_t c) { return Lum(c); }
constexpr uint32_t ToA8(uint32_t c) { return A(c); }
constexpr uint32_t ToVu88(uint32_t c) { return (R(c) ^ 0x80) | ((G(c) ^ 0x80) << 8); }
inline uint32_t ToP8(uint32_t c, const uint8_t* inverse) {
    return A(c) >= 128 ? inverse[ToRgb565(c)] : inverse[IMG_INVERSE_TRANSPARENT];
}

}  // namespace IImg
