// Tile texture files painted procedurally, for tests, fuzz seeds and the
// content writers: 256 x 256 DXT3 MTTX files of one level (the client's
// bloat adds the rest), colour from seamless noise at several scales, and
// in each quadrant the alpha of its blend shape - q0 the southern half, q1
// the north-east corner, q2 the western half, q3 the south-east corner -
// with a noisy edge.
#pragma once

#include <cstdint>
#include <vector>

enum TrnTestGround : uint32_t {
    TRN_TEST_GRASS,
    TRN_TEST_DIRT,
    TRN_TEST_ROCK,
    TRN_TEST_SAND,
    TRN_TEST_SNOW,
    TRN_TEST_GROUNDS,
};

extern const char* const g_trnTestGroundNames[TRN_TEST_GROUNDS];

// The file's bytes (MTTX, one level).
std::vector<uint8_t> TrnTestTileTexture(TrnTestGround ground, uint32_t seed);
// Any image as an MTTX file of levels levels (0: all), for the refusals.
std::vector<uint8_t> TrnTestImageFile(uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
                                      uint32_t seed, const char16_t* kind = u"mttx");
