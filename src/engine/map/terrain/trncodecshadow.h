// The shadow run codec: a bit map coded row by row as runs that alternate
// between 0-bits and 1-bits, starting with 0-bits. A run is bytes of 254
// bits that go on (the byte 255) and a last byte of 1..254 bits (0 only for
// the empty run of 0-bits of a row that starts with a 1).
#pragma once

#include <cstddef>
#include <cstdint>

// The chunk shadow map: 272 rows of 272 bits, 34 bytes per row, most
// significant bit first.
constexpr uint32_t TRN_SHADOW_BITS = 272;
constexpr uint32_t TRN_SHADOW_STRIDE = TRN_SHADOW_BITS / 8;
constexpr uint32_t TRN_SHADOW_ROWS = 272;
constexpr uint32_t TRN_SHADOW_MAP_BYTES = TRN_SHADOW_STRIDE * TRN_SHADOW_ROWS;

// Codes rows of bitsPerRow bits (stride bytes apart) into out, storing no
// byte at or past out + limit. *count is the number of bytes stored; false
// when the runs needed more than limit bytes.
bool TrnShadowEncode(const uint8_t* bits, uint32_t bitsPerRow, uint32_t stride, uint32_t rows, uint8_t* out,
                     size_t limit, size_t* count);

// Decodes runs into rows of bitsPerRow bits, stride bytes apart (the bytes
// of a row past its last bit are left alone). False when a row's runs do not
// add up to bitsPerRow exactly; no bit is written past a row's end, even by a
// run that overshoots it.
bool TrnShadowDecode(const uint8_t* runs, size_t runBytes, uint8_t* bits, uint32_t bitsPerRow, uint32_t stride,
                     uint32_t rows);
