// Vertex formats: sizes and packing by the format's definition, the
// registration table, every fast path against the generic path, and the
// conversion rules the formats promise (zeros, skinning, the group bound).
#include "engine/gr/gr.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grmatrix.h"
#include "testing/zv_test.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(GrFvf, SizesAndCounts) {
    struct Case {
        uint32_t fvf, size;
    } cases[] = {
        {0x0105, 32}, {0x0337, 68}, {0x0341, 40}, {0x0081, 12}, {0x0001, 12}, {0xFFFF0001, 12},
        {0x0500, 16},   // sets 0 and 2: two sets of bytes
        {0x007F, 12 + 4 + 12 + 4 + 36},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrFvfGetVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0301), 2);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0501), 3);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0001), -7);
    EXPECT_EQ(GrFvfGetElementOffset(0x033F, GR_FVF_TANGENT), 32u);   // after diffuse, in memory
    EXPECT_EQ(GrFvfGetElementOffset(0x033F, 0x100), 56u);

    uint32_t fvf = 0, size = 0;
    GrFvfBuild(true, 2, 3, &fvf, &size);
    EXPECT_EQ(fvf, 0x0307u);
    EXPECT_EQ(size, 44u);
    GrFvfBuild(false, 1, 1, &fvf, &size);
    EXPECT_EQ(fvf, 0x0101u);
    EXPECT_EQ(size, 20u);
}

TEST(GrFvf, PackVector) {
    struct Case {
        float v[3];
        uint32_t word;
    } cases[] = {
        {{0, 0, 1}, 0x008080FF},
        {{-1, 0, 1}, 0x000080FF},
        {{1, 1, 1}, 0x00FFFFFF},
        {{-1, -1, -1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrFvfPackVector(c.v), c.word) << std::hex << c.word;
}

TEST(GrFvf, RegistrationTable) {
    GrRegisterAll();
    GrRegisterAll();   // a second call does nothing
    for (const GrFvfPair& pair : GR_FVF_FAST_PATH_PAIRS) {
        EXPECT_NE(IGrFvfFindFastPath(pair.destFvf, pair.sourceFvf, pair.transform), nullptr)
            << std::hex << pair.sourceFvf << " -> " << pair.destFvf << " " << pair.transform;
        // Each rule that drops a group transforms.
        EXPECT_TRUE(pair.transform || (pair.destFvf & GR_FVF_GROUP) || !(pair.sourceFvf & GR_FVF_GROUP));
    }
    // The first and last rows, and pairs that are not in the table.
    EXPECT_EQ(GR_FVF_FAST_PATH_PAIRS[0].sourceFvf, 0x0005u);
    EXPECT_EQ(GR_FVF_FAST_PATH_PAIRS[43].destFvf, 0x0f41u);
    EXPECT_EQ(IGrFvfFindFastPath(0x0301, 0x0101, 0), nullptr);          // P T1 to P T2
    EXPECT_EQ(IGrFvfFindFastPath(0x0005, 0x0105, 1), nullptr);          // the same pair, transformed
    EXPECT_EQ(IGrFvfFindFastPath(0x0101, 0x0105, 1), nullptr);

    // Keys 2 of (2 sets, variant 0) and (1 set, variant 1) are different
    // assemblers.
    for (uint32_t k = 1; k <= 4; ++k)
        for (uint32_t variant = 0; variant < 2; ++variant)
            EXPECT_NE(GrFvfFindAssembler(k, variant), nullptr);
    EXPECT_NE(GrFvfFindAssembler(2, 0), GrFvfFindAssembler(1, 1));
    EXPECT_EQ(GrFvfFindAssembler(5, 0), nullptr);
    EXPECT_EQ(GrFvfFindAssembler(0, 1), nullptr);
}

TEST(GrFvf, AssemblersInterleave) {
    GrRegisterAll();
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const float vectors[6] = {0.5f, -1, 0, 0, 0, 1};
    const float set0[4] = {10, 11, 12, 13}, set1[4] = {20, 21, 22, 23};
    const float* sets[2] = {set0, set1};
    float out[2 * 10];
    GrFvfFindAssembler(2, 1)(out, 2, positions, vectors, sets);
    const float expect[20] = {1, 2, 3, -0.5f, 1, -0.0f, 10, 11, 20, 21, 4, 5, 6, -0.0f, -0.0f, -1, 12, 13, 22, 23};
    EXPECT_EQ(std::memcmp(out, expect, sizeof(out)), 0);
}

// A palette of random affine matrices.
std::vector<GrMatrix> Palette(std::mt19937& rng, uint32_t count) {
    std::uniform_real_distribution<float> any(-2, 2);
    std::vector<GrMatrix> out(count);
    for (GrMatrix& m : out) {
        for (auto& row : m.m)
            for (float& f : row)
                f = any(rng);
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    }
    return out;
}

// Vertices of random floats, with group words below groupLimit and unit
// vectors where a tangent frame may be packed from them.
std::vector<uint8_t> Vertices(std::mt19937& rng, uint32_t fvf, uint32_t count, uint32_t groupLimit) {
    const uint32_t size = GrFvfGetVertexSize(fvf);
    std::vector<uint8_t> out(size_t(size) * count);
    std::uniform_real_distribution<float> any(-1, 1);
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
        const float f = any(rng);
        std::memcpy(&out[i], &f, 4);
    }
    if (fvf & GR_FVF_GROUP)
        for (uint32_t v = 0; v < count; ++v) {
            const uint32_t g = uint32_t(rng()) % groupLimit;
            std::memcpy(&out[size_t(v) * size + GrFvfGetElementOffset(fvf, GR_FVF_GROUP)], &g, 4);
        }
    return out;
}

TEST(GrFvf, EveryFastPathWritesTheGenericBytes) {
    GrRegisterAll();
    std::mt19937 rng(56);
    const std::vector<GrMatrix> palette = Palette(rng, 40);
    for (const GrFvfPair& pair : GR_FVF_FAST_PATH_PAIRS) {
        const uint32_t count = 37;
        // Group words above the palette reach the bound too.
        const std::vector<uint8_t> source = Vertices(rng, pair.sourceFvf, count, 60);
        const uint32_t destSize = GrFvfGetVertexSize(pair.destFvf);
        std::vector<uint8_t> fast(size_t(destSize) * (count + 2), 0xCD), generic = fast;
        ConvertFvf(fast.data(), 1, pair.destFvf, source.data(), pair.sourceFvf, count, palette.data(),
                   uint32_t(palette.size()), pair.transform != 0);
        const bool transform = pair.transform || ((pair.sourceFvf & GR_FVF_GROUP) && !(pair.destFvf & GR_FVF_GROUP));
        IGrFvfConvertGeneric(generic.data() + destSize, pair.destFvf, source.data(), pair.sourceFvf, count,
                             palette.data(), uint32_t(palette.size()), transform);
        EXPECT_EQ(fast, generic) << std::hex << pair.sourceFvf << " -> " << pair.destFvf << " " << pair.transform;
    }
}

struct Vertex0107 {
    float p[3];
    uint32_t group;
    float n[3];
    float uv[2];
};
struct Vertex0105 {
    float p[3];
    float n[3];
    float uv[2];
};

GrMatrix Translation(float x, float y, float z) {
    GrMatrix m;
    GrMatrixIdentity(&m);
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

TEST(GrFvf, SkinningTakesTheGroupByteWithinThePalette) {
    GrRegisterAll();
    const GrMatrix palette[3] = {Translation(100, 0, 0), Translation(0, 200, 0), Translation(0, 0, 300)};
    // Group 0x101 picks matrix 1 (the low byte); 2 picks matrix 2; 7 and 200
    // lie past the three matrices: content, so matrix 0.
    const uint32_t groups[4] = {0x101, 2, 7, 200};
    for (uint32_t fast = 0; fast < 2; ++fast) {
        Vertex0107 in[4];
        for (uint32_t i = 0; i < 4; ++i)
            in[i] = {{1, 2, 3}, groups[i], {0, 0, 1}, {0.25f, 0.75f}};
        Vertex0105 out[4];
        // Transform false: a grouped source losing its group is skinned all
        // the same. 0x0107 -> 0x0105 is a fast path; 0x0107 -> 0x0104 not.
        const uint32_t dest = fast ? 0x0105 : 0x0105 | 0x8;
        std::vector<uint8_t> bytes(GrFvfGetVertexSize(dest) * 4);
        ConvertFvf(bytes.data(), 0, dest, in, 0x0107, 4, palette, 3, false);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t* v = bytes.data() + size_t(i) * GrFvfGetVertexSize(dest);
            std::memcpy(out[i].p, v, 12);
            std::memcpy(out[i].n, v + 12, 12);
            std::memcpy(out[i].uv, v + GrFvfGetElementOffset(dest, 0x100), 8);
        }
        const float expect[4][3] = {{1, 202, 3}, {1, 2, 303}, {101, 2, 3}, {101, 2, 3}};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].p[0], expect[i][0]) << i;
            EXPECT_EQ(out[i].p[1], expect[i][1]) << i;
            EXPECT_EQ(out[i].p[2], expect[i][2]) << i;
            EXPECT_EQ(out[i].n[2], 1.0f);    // translations leave directions alone
            EXPECT_EQ(out[i].uv[1], 0.75f);  // and texture coordinates are never transformed
        }
    }
}

TEST(GrFvf, ConversionRules) {
    GrRegisterAll();
    std::mt19937 rng(7);
    const std::vector<GrMatrix> palette = Palette(rng, 4);

    // Equal formats without transform: the bytes, group words included.
    const std::vector<uint8_t> grouped = Vertices(rng, 0x0337, 5, 4);
    std::vector<uint8_t> copy(grouped.size());
    ConvertFvf(copy.data(), 0, 0x0337, grouped.data(), 0x0337, 5, nullptr, 0, false);
    EXPECT_EQ(copy, grouped);

    // Count 0 writes nothing on every path.
    std::vector<uint8_t> untouched(64, 0xAB);
    ConvertFvf(untouched.data(), 0, 0x0005, grouped.data(), 0x0007, 0, palette.data(), 4, false);
    ConvertFvf(untouched.data(), 0, 0x0301, grouped.data(), 0x0101, 0, nullptr, 0, false);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xAB));

    // Elements the source lacks are zeros; a tangent frame without all
    // three source vectors is all zeros, with them it is packed.
    const float p[5] = {1, 2, 3, 0.5f, 0.5f};   // 0x0101: position, one set
    uint8_t out[128];
    std::memset(out, 0xEE, sizeof(out));
    ConvertFvf(out, 0, 0x035F, p, 0x0101, 1, nullptr, 0, false);
    const uint32_t size = GrFvfGetVertexSize(0x035F);
    for (uint32_t i = 12; i < GrFvfGetElementOffset(0x035F, 0x100); ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(std::memcmp(out + GrFvfGetElementOffset(0x035F, 0x100), p + 3, 8), 0);
    for (uint32_t i = GrFvfGetElementOffset(0x035F, 0x200); i < size; ++i)
        EXPECT_EQ(out[i], 0) << i;

    const float ntb[12] = {1, 2, 3, 0, 0, 1, 1, 0, 0, 0, -1, 0};   // 0x0035
    uint32_t frame[6];
    ConvertFvf(frame, 0, 0x0041, ntb, 0x0035, 1, nullptr, 0, false);
    EXPECT_EQ(frame[3], 0x008080FFu);
    EXPECT_EQ(frame[4], 0x00FF8080u);
    EXPECT_EQ(frame[5], 0x00800080u);

    // A transforming conversion into a grouped format is a program error.
    EXPECT_ASSERT(ConvertFvf(copy.data(), 0, 0x0337, grouped.data(), 0x0337, 5, palette.data(), 4, true),
                  "!(destFvf & GR_FVF_GROUP)");
}

TEST(GrFvf, DepthsUseTheWholeGroupWord) {
    struct V {
        float p[3];
        uint32_t group;
    } v[3] = {{{1, 2, 3}, 0x101}, {{1, 2, 3}, 1}, {{1, 2, 3}, 900}};
    std::vector<float> planes(4 * 258, 0);
    planes[4 * 1 + 0] = 1;       // plane 1: x
    planes[4 * 257 + 2] = 1;     // plane 257: z
    planes[4 * 257 + 3] = 10;
    planes[3] = -5;              // plane 0: -5
    float out[3];
    IGrFvfComputeDepths(out, v, 0x0003, 3, planes.data(), 258);
    EXPECT_EQ(out[0], 13.0f);   // plane 257, where conversion would take matrix 1
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], -5.0f);   // past the planes: plane 0
    const float q[3] = {1, 2, 3};
    IGrFvfComputeDepths(out, q, 0x0001, 1, planes.data() + 4, 1);
    EXPECT_EQ(out[0], 1.0f);
}

TEST(GrFvf, TextureCoordinateTransforms) {
    struct V {
        float p[3];
        float uv[2][2];
    };
    const V start = {{0, 0, 0}, {{0.1f, 0.2f}, {0.3f, 0.7f}}};
    V v[2] = {start, start};
    GrMatrix m;
    GrMatrixIdentity(&m);
    m.flags = 0;
    GrFvfTransformTexCoords(v, 0, 0x0301, 1, 2, &m);   // flags 0, no translation: bit-identical
    EXPECT_EQ(std::memcmp(v, &start, sizeof(start)), 0);

    m.m[0][3] = 1;
    m.m[1][3] = 2;
    GrFvfTransformTexCoords(v, 1, 0x0301, 1, 1, &m);
    EXPECT_EQ(v[1].uv[1][0], 0.3f + 1);
    EXPECT_EQ(v[1].uv[1][1], 0.7f + 2);
    EXPECT_EQ(v[0].uv[1][0], 0.3f);   // the first vertex is before firstVertex

    m.flags = GR_MATRIX_SCALE;
    m.m[0][0] = 2;
    m.m[1][1] = 4;
    GrFvfTransformTexCoords(v, 0, 0x0301, 0, 1, &m);
    EXPECT_EQ(v[0].uv[0][0], 0.1f * 2 + 1);
    EXPECT_EQ(v[0].uv[0][1], 0.2f * 4 + 2);

    m.flags = GR_MATRIX_ROTATION;
    m.m[0][1] = 1;
    v[0] = start;
    GrFvfTransformTexCoords(v, 0, 0x0301, 0, 1, &m);
    EXPECT_EQ(v[0].uv[0][0], 0.1f * 2 + 0.2f * 1 + 1);

    EXPECT_ASSERT(GrFvfTransformTexCoords(v, 0, 0x0301, 2, 1, &m), "texCoord < GR_FVF_TEXCOORD_COUNT");
    // A format without sets is left alone.
    GrFvfTransformTexCoords(v, 0, 0x0001, 0, 1, &m);
}

}  // namespace
