/*
 * Checks the little-endian loads and stores against one eight-byte pattern, at compile time
 * through static_assert and at run time at offsets 0 to 7. The pattern's bytes all differ, so a
 * swapped or misplaced byte changes the result.
 */
#include "core/endian/endian.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t BYTES[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// The compile-time path and the run-time path must agree.
static_assert(EndianLoad16(BYTES) == 0x2301);
static_assert(EndianLoad32(BYTES) == 0x67452301);
static_assert(EndianLoad64(BYTES) == 0xEFCDAB8967452301);

TEST(Endian, LoadsReadLittleEndianAtAnyAlignment) {
    uint8_t buffer[16] = {};
    for (int offset = 0; offset < 8; ++offset) {
        std::memcpy(buffer + offset, BYTES, 8);
        EXPECT_EQ(EndianLoad16(buffer + offset), 0x2301);
        EXPECT_EQ(EndianLoad32(buffer + offset), 0x67452301u);
        EXPECT_EQ(EndianLoad64(buffer + offset), 0xEFCDAB8967452301u);
    }
}

TEST(Endian, StoresWriteLittleEndianAndTouchNothingElse) {
    for (int offset = 0; offset < 8; ++offset) {
        uint8_t buffer[16];
        std::memset(buffer, 0x5A, sizeof buffer);
        EndianStore64(buffer + offset, 0xEFCDAB8967452301);
        EXPECT_EQ(std::memcmp(buffer + offset, BYTES, 8), 0);
        // The narrower stores overwrite the first six of the eight bytes, so the loop below can
        // still expect the fill value everywhere outside those eight.
        EndianStore32(buffer + offset, 0xA1B2C3D4);
        EndianStore16(buffer + offset + 4, 0xE5F6);
        const uint8_t expected[6] = {0xD4, 0xC3, 0xB2, 0xA1, 0xF6, 0xE5};
        EXPECT_EQ(std::memcmp(buffer + offset, expected, 6), 0);
        for (int i = 0; i < 16; ++i) {
            if (i < offset || i >= offset + 8) {
                EXPECT_EQ(buffer[i], 0x5A) << i;
            }
        }
    }
}

// Being evaluated in a static_assert, this takes the byte-by-byte branches of both Store and Load
// rather than memcpy.
constexpr uint32_t StoredThenLoaded(uint32_t value) {
    uint8_t bytes[4] = {};
    EndianStore32(bytes, value);
    return EndianLoad32(bytes);
}
static_assert(StoredThenLoaded(0xDEADBEEF) == 0xDEADBEEF);

}  // namespace
