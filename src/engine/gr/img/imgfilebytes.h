// Little-endian fields of image files, read from bytes that may sit at any
// alignment and written into growable output.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t ImgFileRead16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t ImgFileRead32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void ImgFileWrite16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ImgFileWrite32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
