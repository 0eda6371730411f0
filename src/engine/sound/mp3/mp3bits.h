// Reading bits most significant first. A read loads the big-endian word at
// the byte that holds the position, so the buffer must have three readable
// bytes behind the last bit anyone asks for (the reservoir's guard).
#pragma once

#include <cstdint>

inline uint32_t Mp3Word(const uint8_t* buf, uint32_t bitPos) {
    const uint8_t* p = buf + (bitPos >> 3);
    return (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3])) << (bitPos & 7);
}

// n at most 25.
inline uint32_t Mp3GetBits(const uint8_t* buf, uint32_t* bitPos, uint32_t n) {
    if (n == 0)
        return 0;
    uint32_t v = Mp3Word(buf, *bitPos) >> (32 - n);
    *bitPos += n;
    return v;
}

inline uint32_t Mp3PeekBits8(const uint8_t* buf, uint32_t bitPos) {
    return Mp3Word(buf, bitPos) >> 24;
}
