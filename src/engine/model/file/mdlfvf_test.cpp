// The vertex format routines against the values the format defines.
#include "engine/model/file/mdlfvf.h"

#include "engine/model/writer/mdlbuild_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Pins the vertex format helpers to literal numbers, so a change in a bit position, a field order
// or a limit shows up as a wrong value. The first cases follow a format word from the model file
// layout to the graphics layout, then to a vertex size, and build such a word from a geoset's
// attributes. Later cases lay out vertices from separate streams and compare texture coordinates,
// and the last ones check the triangle area and the impostor distance with results worked out by
// hand. The tests share no state and can run in any order.
TEST(MdlFvf, ModelWordBecomesGraphicsWord) {
    struct Case {
        uint32_t mdl, gr;
    } cases[] = {
        {0x3FF7, 0xFF37},   // position, group, normal, 8 texture sets, tangent, bitangent
        {0x15, 0x105},      // position, normal, one set
        {0x37, 0x307},
        {0x1, 0x1},
        {0xC000 | 0x15, 0x105},   // bits 14 and 15 dropped
        {0x1008, 0x18},           // diffuse and tangent
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdlFvfToGrFvf(c.mdl), c.gr) << std::hex << c.mdl;
    // The writer's inverse gives every 14-bit model word back.
    for (uint32_t word = 0; word < 0x4000; ++word)
        ASSERT_EQ(MdlFvfFromGrFvf(MdlFvfToGrFvf(word)), word);
}

TEST(MdlFvf, VertexSizes) {
    // 0x105 is position 12, normal 12 and one texture set 8, which makes 32.
    EXPECT_EQ(GrFvfGetVertexSize(0x105), 32u);
    EXPECT_EQ(GrFvfGetVertexSize(0x307), 44u);
    EXPECT_EQ(GrFvfGetVertexSize(0x101), 20u);
    EXPECT_EQ(GrFvfGetVertexSize(0x109), 24u);
    EXPECT_EQ(GrFvfGetVertexSize(0xFF37), 12 + 4 + 12 + 24 + 64u);
    // Bits 4, 5 and 6 add 12 bytes apiece here, the 36 at the end of the sum.
    EXPECT_EQ(GrFvfGetVertexSize(0x7F), 12 + 4 + 12 + 4 + 36u);
}

TEST(MdlFvf, MakeBuildsTheWordAndItsSize) {
    uint32_t size;
    // Three groups bring in the group bit without forcing it: position 1, group 2, normal 4 and
    // two sets 0x30 add up to 0x37.
    uint32_t word = MdlFvfMake(true, false, false, false, 2, 3, &size);
    EXPECT_EQ(word, 0x37u);
    EXPECT_EQ(MdlFvfToGrFvf(word), 0x307u);
    EXPECT_EQ(size, 44u);

    EXPECT_EQ(MdlFvfMake(false, false, false, false, 0, 1, &size), 0x1u);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(MdlFvfMake(false, false, false, true, 0, 1, &size), 0x3u);   // group forced
    // A single group leaves bit 1 clear, hence the final 5 and not 7.
    EXPECT_EQ(MdlFvfMake(true, true, true, false, 8, 1, &size), 0x3FF5u);
    EXPECT_EQ(size, 12 + 12 + 24 + 64u);
    // Nine sets would run into the tangent bit: no such word.
    EXPECT_EQ(MdlFvfMake(true, false, false, false, 9, 1, &size), 0u);
    EXPECT_EQ(size, 0u);
}

TEST(MdlFvf, InterleavePlacesEveryAttribute) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT |
                         GR_FVF_TEXCOORDS(2);
    const uint32_t size = GrFvfGetVertexSize(fvf);
    ASSERT_EQ(size, 12 + 4 + 12 + 24 + 16u);
    const uint32_t count = 5;
    std::vector<float> pos, nrm, tan, bit, uv0, uv1;
    for (uint32_t i = 0; i < count; ++i) {
        pos.insert(pos.end(), {float(i), 1, 2});
        nrm.insert(nrm.end(), {10.0f + i, 11, 12});
        tan.insert(tan.end(), {20.0f + i, 21, 22});
        bit.insert(bit.end(), {30.0f + i, 31, 32});
        uv0.insert(uv0.end(), {40.0f + i, 41});
        uv1.insert(uv1.end(), {50.0f + i, 51});
    }
    const float* uv[] = {uv0.data(), uv1.data()};
    // The second group claims 10 vertices where 3 are left, so the cut at the vertex count is
    // exercised.
    const uint32_t groups[] = {2, 10};
    // The 0xEE fill keeps a field that was never written from reading as a plausible zero.
    std::vector<uint8_t> out(size * count, 0xEE);
    MdlFvfInterleave(out.data(), fvf, size, count, pos.data(), nrm.data(), tan.data(), bit.data(), uv, 2, groups);

    auto f = [&](uint32_t v, uint32_t offset) {
        float x;
        std::memcpy(&x, out.data() + v * size + offset, 4);
        return x;
    };
    auto u = [&](uint32_t v, uint32_t offset) {
        uint32_t x;
        std::memcpy(&x, out.data() + v * size + offset, 4);
        return x;
    };
    const uint32_t groupWords[] = {0, 0, 1, 1, 1};   // groups of 2 and 10 over 5 vertices
    for (uint32_t v = 0; v < count; ++v) {
        EXPECT_EQ(f(v, 0), float(v));
        EXPECT_EQ(u(v, 12), groupWords[v]);
        EXPECT_EQ(f(v, 16), 10.0f + v);
        EXPECT_EQ(f(v, 28), 20.0f + v);   // tangent after normal (no diffuse)
        EXPECT_EQ(f(v, 40), 30.0f + v);
        EXPECT_EQ(f(v, 52), 40.0f + v);   // texture sets after bits 0-7
        EXPECT_EQ(f(v, 60), 50.0f + v);
        // Offset 64 is the second value of the second set, 4 bytes past its start at 60.
        EXPECT_EQ(f(v, 64), 51.0f);
    }
}

TEST(MdlFvf, InterleaveRefusesAStrideTooSmall) {
    float pos[3] = {}, nrm[3] = {};
    uint8_t out[24];
    // Position ends at byte 12 and normal would end at 24, past the stride of 20.
    EXPECT_ASSERT(MdlFvfInterleave(out, GR_FVF_POSITION | GR_FVF_NORMAL, 20, 1, pos, nrm, nullptr, nullptr, nullptr,
                                   0, nullptr),
                  "destOffset + sourceSize <= destStride");
}

TEST(MdlFvf, TexCoordsCompareWithinOne256th) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
    const uint32_t size = GrFvfGetVertexSize(fvf);
    auto vertex = [&](float u0, float v0, float u1, float v1) {
        std::vector<uint8_t> bytes(size, 0);
        const float uv[4] = {u0, v0, u1, v1};
        // The sets start right after the 12 position bytes, and their 16 bytes fill the 28-byte
        // vertex.
        std::memcpy(bytes.data() + 12, uv, 16);
        return bytes;
    };
    const std::vector<uint8_t> a = vertex(0.5f, 0.25f, 1.0f, 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 and 1/256 are exact in binary, so the second case tests the limit itself, which counts
    // as equal.
    struct Case {
        std::vector<uint8_t> b;
        bool equal;
    } cases[] = {
        {vertex(0.5f, 0.25f, 1.0f, 2.0f), true},
        {vertex(0.5f + 0.00390625f, 0.25f, 1.0f, 2.0f), true},   // exactly 1/256
        {vertex(0.5f, 0.25f, 1.0f, 2.0f - 0.00390625f), true},
        {vertex(0.5f + 0.0040f, 0.25f, 1.0f, 2.0f), false},
        {vertex(0.5f, 0.25f, 1.0f, 2.01f), false},                // the second set counts too
        {vertex(0.5f, nan, 1.0f, 2.0f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, size, a.data(), c.b.data()), c.equal);
}

TEST(MdlFvf, TriangleArea) {
    EXPECT_EQ(TriangleArea({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), 2.0f);
    // The legs are 3 and 4 long at a right angle: the cross product has length 12, half of it is
    // 6.
    EXPECT_EQ(TriangleArea({1, 1, 1}, {1, 4, 1}, {1, 1, 5}), 6.0f);
    EXPECT_EQ(TriangleArea({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0f);
}

TEST(MdlFvf, DefaultImpostorDistance) {
    // The measure is the larger of twice x and y: 2 * 300 = 600 beats 100, and 600 * 5.2083335 /
    // 0.767327 gives 4072.58.
    EXPECT_NEAR(SkeletonDefaultImpostorDistance(300, 100), 4072.5793f, 0.001f);   // m = 600
    EXPECT_EQ(SkeletonDefaultImpostorDistance(2000, 100), 16000.0f);             // 27150.53 cut
    EXPECT_EQ(SkeletonDefaultImpostorDistance(36, 72), 3000.0f);                 // 488.71 raised
    EXPECT_EQ(SkeletonDefaultImpostorDistance(10, 20), 3000.0f);                 // 135.7 raised
    EXPECT_NEAR(SkeletonDefaultImpostorDistance(100, 1000), 1000 * 5.2083335f / 0.767327f, 0.01f);   // y wins
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NEAR(SkeletonDefaultImpostorDistance(nan, 1000), 6787.63f, 0.01f);   // x no number: y
    // No number in y gives the nearest distance, not a distance no
    // comparison can place.
    EXPECT_EQ(SkeletonDefaultImpostorDistance(300, nan), 3000.0f);
}

}  // namespace
