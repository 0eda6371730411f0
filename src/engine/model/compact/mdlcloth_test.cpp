// Cloth expansion: springs, the reduced level with its barycentric places,
// the validation and its message, and the records the format cannot hold.
#include "engine/model/compact/mdldecomp.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/file/mdlcursor.h"
#include "testing/zv_test.h"

#include <cmath>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The full record's head and arrays.
struct FullCloth {
    uint8_t flags;
    uint32_t v, i, l, soft, springs, reducedSprings, reducedVertices, reducedIndices, sets;
    std::vector<uint16_t> pairs;
    std::vector<float> rests, softWeights, barycentric;
    std::vector<uint16_t> reduced, corners;
    size_t bytes;
};

// Writes the cloth in compact form, expands that one record and walks the result with a running
// offset. False means the expansion refused it, and full is then untouched. The arrays are
// appended to, so a second call with the same FullCloth renews only its counts; take a fresh one
// to compare arrays.
bool Expand(const CMdlCompactCloth& cloth, FullCloth* full) {
    Bytes compact, out;
    MdlWriteCompactCloth(cloth, &compact);
    const uint8_t* in = compact.data();
    if (!MdlDecompCloths(&in, compact.data() + compact.size(), 1, &out))
        return false;
    EXPECT_EQ(in, compact.data() + compact.size());
    const uint8_t* h = out.data();
    full->flags = h[12];
    full->sets = h[19];
    full->v = EndianLoad16(h + 20);
    full->i = EndianLoad32(h + 22);
    full->l = EndianLoad32(h + 26);
    const uint32_t n36 = EndianLoad32(h + 30);
    full->soft = EndianLoad16(h + 34);
    full->springs = EndianLoad16(h + 36);
    full->reducedSprings = EndianLoad16(h + 38);
    full->reducedVertices = EndianLoad16(h + 40);
    full->reducedIndices = EndianLoad32(h + 42);
    const uint32_t a = EndianLoad32(h), b = EndianLoad32(h + 4);
    const uint32_t p = (full->flags & 0x40) ? full->v : full->l;
    // Skips the 46-byte head and the arrays the tests do not look at. With v 4, sets 0 and i 6 the
    // per-vertex part is 4 * 12 = 48 bytes and the indices 2 * 6 = 12.
    size_t at = 46 + 4 * (a + b + p) + size_t(full->v) * (12 + 8 * full->sets) + 2 * full->i + 36 * n36;
    // Both readers move the shared offset, so the calls below must keep the order of the arrays in
    // the record.
    auto floats = [&](uint32_t n, std::vector<float>* dest) {
        for (uint32_t k = 0; k < n; ++k, at += 4)
            dest->push_back(MdlLoadF32(out.data() + at));
    };
    auto words = [&](uint32_t n, std::vector<uint16_t>* dest) {
        for (uint32_t k = 0; k < n; ++k, at += 2)
            dest->push_back(EndianLoad16(out.data() + at));
    };
    floats(full->soft, &full->softWeights);
    words(2 * full->springs, &full->pairs);
    floats(full->springs, &full->rests);
    std::vector<uint16_t> skip;
    std::vector<float> skipFloats;
    words(2 * full->reducedSprings, &skip);
    floats(full->reducedSprings, &skipFloats);
    words(full->reducedIndices, &full->reduced);
    // With flag 0x2 there are no places to read, though reducedVertices can still be above 0; the
    // difference alone would run past the record.
    const uint32_t t = (full->flags & 0x2) ? 0 : full->v - full->reducedVertices;
    floats(3 * t, &full->barycentric);
    words(3 * t, &full->corners);
    full->bytes = out.size();
    // Ending exactly at the size shows that the counts account for the whole record.
    EXPECT_EQ(at, out.size());
    return true;
}

// A unit square of two triangles that share the diagonal 1-2. Locked vertices come first, so
// lockCount 1 locks vertex 0, and values has one entry for it. Flag 0x2 leaves out the reduced
// level.
CMdlCompactCloth Quad() {
    CMdlCompactCloth cloth;
    cloth.texSets = 0;
    cloth.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    cloth.indices = {0, 1, 2, 1, 3, 2};
    cloth.lockCount = 1;
    cloth.values = {5};
    cloth.flags = 0x2;
    return cloth;
}

TEST(MdlCloth, TwoTrianglesGiveFiveEdgeSpringsAndOneBendSpring) {
    CMdlCompactCloth cloth = Quad();
    cloth.bend = true;
    FullCloth full;
    ASSERT_TRUE(Expand(cloth, &full));
    EXPECT_EQ(full.springs, 6u);
    // Edges in triangle order, lower vertex first: 0-1, 1-2, 0-2, then 1-3 and 2-3, as 1-2 is
    // already there. The bend spring 0-3 joins the two corners off the shared edge and comes last.
    const std::vector<uint16_t> pairs = {0, 1, 1, 2, 0, 2, 1, 3, 2, 3, 0, 3};
    EXPECT_EQ(full.pairs, pairs);
    EXPECT_NEAR(full.rests[1], std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(full.rests[5], std::sqrt(2.0f), 1e-6f);
    cloth.bend = false;
    ASSERT_TRUE(Expand(cloth, &full));
    EXPECT_EQ(full.springs, 5u);
}

// Flag 0x2 is clear on the way in and must come back set. An edge between two locked vertices
// gives no spring, so none of the five is left.
TEST(MdlCloth, AllLockedHasNoReducedLevelAndNoSprings) {
    CMdlCompactCloth cloth = Quad();
    cloth.flags = 0;
    cloth.lockCount = 4;
    cloth.values = {1, 2, 3, 4};
    FullCloth full;
    ASSERT_TRUE(Expand(cloth, &full));
    EXPECT_TRUE(full.flags & 0x2);
    EXPECT_EQ(full.springs, 0u);
    EXPECT_EQ(full.reducedVertices, 0u);
    EXPECT_EQ(full.reducedIndices, 0u);
}

TEST(MdlCloth, SoftLockWeightsFollowTheirVertices) {
    CMdlCompactCloth cloth = Quad();
    // Listed out of vertex order; the full record has one weight per free vertex. Vertex 1 has
    // none and gets 0, vertex 2 gets 51 / 255 = 0.2 and vertex 3 gets 255 / 255 = 1.
    cloth.weights = {{3, 255}, {2, 51}};
    FullCloth full;
    ASSERT_TRUE(Expand(cloth, &full));
    ASSERT_EQ(full.soft, 3u);
    EXPECT_EQ(full.softWeights, (std::vector<float>{0.0f, 0.2f, 1.0f}));
}

TEST(MdlCloth, ReducedLevelPlacesDroppedVerticesOnItsTriangles) {
    CMdlCompactCloth cloth;
    MdlBuildGridCloth(&cloth, 8, 8);
    cloth.bend = true;
    FullCloth full;
    ASSERT_TRUE(Expand(cloth, &full));
    ASSERT_FALSE(full.flags & 0x2);
    // The reduced level must keep some free vertices and drop others, or the loop below would have
    // nothing to check.
    EXPECT_GT(full.reducedVertices, full.l);
    EXPECT_LT(full.reducedVertices, full.v);
    EXPECT_GT(full.reducedIndices, 0u);
    EXPECT_LT(full.reducedIndices, full.i);
    EXPECT_GT(full.reducedSprings, 0u);
    const uint32_t t = full.v - full.reducedVertices;
    ASSERT_EQ(full.barycentric.size(), 3u * t);
    for (uint32_t k = 0; k < t; ++k) {
        // A flat cloth: every dropped vertex lies on a reduced triangle, so
        // its weights sum to 1.
        EXPECT_NEAR(full.barycentric[3 * k] + full.barycentric[3 * k + 1] + full.barycentric[3 * k + 2], 1.0f, 1e-4f);
        for (uint32_t j = 0; j < 3; ++j)
            EXPECT_LT(full.corners[3 * k + j], full.reducedVertices);
    }
    for (uint16_t k : full.reduced)
        EXPECT_LT(k, full.reducedVertices);
}

TEST(MdlCloth, ValidationNamesTheFirstLooseEdge) {
    // The locked vertex 0 holds the first triangle; the second hangs free.
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    LogCapture log;
    EXPECT_FALSE(ClothValidate(6, 6, indices, 1));
    EXPECT_TRUE(log.Saw(u"Cloth edge (3, 4) is not connected to a locked vertex.")) << testing::PrintToString(log.Texts());
    log.Clear();
    // Only the first triangle is passed, so vertices 3 to 5 are on no edge and do not count as
    // loose.
    EXPECT_TRUE(ClothValidate(6, 3, indices, 1));
    // Unused locked vertex, no lock, no triangle list: false without a message.
    EXPECT_FALSE(ClothValidate(6, 3, indices, 4));
    EXPECT_FALSE(ClothValidate(6, 3, indices, 0));
    EXPECT_FALSE(ClothValidate(6, 4, indices, 1));
    EXPECT_TRUE(log.Texts().empty());

    // One strand of 65535 vertices, walked without recursion.
    std::vector<uint16_t> strand;
    // Neighbouring triangles share an edge and only vertex 0 is locked, so the far end is reached
    // through the whole strand. The highest index is 65534, which fits 16 bits.
    for (uint32_t k = 0; k + 2 < 65535; ++k)
        strand.insert(strand.end(), {uint16_t(k), uint16_t(k + 1), uint16_t(k + 2)});
    EXPECT_TRUE(ClothValidate(65535, uint32_t(strand.size()), strand.data(), 1));
}

TEST(MdlCloth, ReducedMeshWithAFreeIslandIsDropped) {
    // Two grids side by side, the second touching no locked vertex: the
    // reduced level fails validation and the cloth keeps only its full mesh.
    CMdlCompactCloth cloth;
    MdlBuildGridCloth(&cloth, 4, 4);
    // A grid vertex is five floats, so this is the first grid's vertex count and the shift for the
    // island's indices.
    const uint32_t first = uint32_t(cloth.vertices.size() / 5);
    CMdlCompactCloth island;
    MdlBuildGridCloth(&island, 4, 4);
    for (size_t k = 0; k < island.vertices.size(); k += 5)
        island.vertices[k] += 10;
    // Locking goes by position in the list: appended behind the first grid with lockCount
    // unchanged, the island's vertices are all free.
    cloth.vertices.insert(cloth.vertices.end(), island.vertices.begin(), island.vertices.end());
    for (uint16_t i : island.indices)
        cloth.indices.push_back(uint16_t(i + first));
    LogCapture log;
    FullCloth full;
    ASSERT_TRUE(Expand(cloth, &full));
    EXPECT_TRUE(full.flags & 0x2);
    EXPECT_EQ(full.reducedIndices, 0u);
    EXPECT_EQ(full.reducedSprings, 0u);
    EXPECT_NE(full.reducedVertices, 0u);   // kept though the level is gone
    EXPECT_TRUE(log.Saw(u"is not connected to a locked vertex."));
}

TEST(MdlCloth, RecordsTheFormatCannotHoldAreRefused) {
    struct Case {
        const char* name;
        void (*change)(CMdlCompactCloth*);
    };
    // Each change breaks a valid quad in one way. The spring of no length comes from moving vertex
    // 3 to (0, 1, 0), onto vertex 2, which leaves edge 2-3 with length 0.
    const Case cases[] = {
        {"more locked vertices than vertices", [](CMdlCompactCloth* c) { c->lockCountOverride = 5; }},
        {"indices that are no triangle list", [](CMdlCompactCloth* c) { c->indices.push_back(0); }},
        {"an index past the vertices", [](CMdlCompactCloth* c) { c->indices[4] = 4; }},
        {"a weight on a locked vertex", [](CMdlCompactCloth* c) { c->weights = {{0, 10}}; }},
        {"a weight past the vertices", [](CMdlCompactCloth* c) { c->weights = {{9, 10}}; }},
        {"a vertex neither locked nor used",
         [](CMdlCompactCloth* c) { c->vertices.insert(c->vertices.end(), {5, 5, 5}); }},
        {"a spring of no length", [](CMdlCompactCloth* c) { c->vertices[9] = 0, c->vertices[10] = 1; }},
        {"no vertices", [](CMdlCompactCloth* c) { c->vertexCountOverride = 0, c->lockCountOverride = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal must not depend on whether a reduced level is asked for.
        for (uint8_t flags : {uint8_t(0x2), uint8_t(0)}) {
            CMdlCompactCloth cloth = Quad();
            cloth.flags = flags;
            c.change(&cloth);
            FullCloth full;
            LogCapture log;
            EXPECT_FALSE(Expand(cloth, &full));
        }
    }
}

}  // namespace
