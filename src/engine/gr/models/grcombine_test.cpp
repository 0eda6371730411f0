// The model combiner: placement and program of the worked examples, the
// averages the program computes in place, and the bounds.
#include "engine/gr/models/grcombine.h"

#include "base/rtl/log/log_testing.h"
#include "engine/gr/models/grdyngeo.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

// Geometry of groups bound to the given world transforms.
struct Groups {
    std::vector<uint32_t> counts, indices;
    uint32_t worldCount;
    // The result points into this object's vectors, so the Groups must outlive each combiner built
    // from it. With neither geoset nor dynamic geometry set, the build leaves the local bounds at
    // their defaults.
    GrCombinerGeometry Geometry() const {
        return {nullptr, nullptr, uint32_t(counts.size()), worldCount, counts.data(), indices.data()};
    }
};

// Flattens the nested lists: {0}, {0, 1}, {1, 2, 3} becomes counts 1, 2, 3 and indices 0, 0, 1, 1,
// 2, 3.
Groups Make(std::vector<std::vector<uint32_t>> groups, uint32_t worldCount) {
    Groups g;
    g.worldCount = worldCount;
    for (const auto& group : groups) {
        g.counts.push_back(uint32_t(group.size()));
        g.indices.insert(g.indices.end(), group.begin(), group.end());
    }
    return g;
}

constexpr uint32_t END = GR_COMBINER_SECTION_END;

TEST(GrCombiner, WorkedExample) {
    const Groups g = Make({{0}, {0, 1}, {1, 2, 3}}, 4);
    const GrCombinerGeometry geo = g.Geometry();
    GrCombiner c;
    GrCombinerBuild(&c, 1, &geo);
    EXPECT_EQ(c.m_combinedTransforms.size(), 4u);
    // World 0 sits in the group of one. World 1 is read by groups of two and three and goes to the
    // smaller, group 1.
    EXPECT_EQ(c.m_worldToCombined, (std::vector<int32_t>{0, 1, 2, 3}));
    // The section of four is empty, then group 2 averages slots 1, 2, 3 and group 1 averages slots
    // 0, 1. Group 2 must come first, as group 1's result replaces world 1. The last section is
    // empty because group 0 is placed directly.
    EXPECT_EQ(c.m_instructions, (std::vector<uint32_t>{END, 2, 1, 2, 3, END, 1, 0, 1, END, END}));
    EXPECT_EQ(c.m_combinedDirty, 1u);

    // Six world transforms, 4 and 5 in no group: from the highest down,
    // world 5 gets 3, world 4 gets 4 and world 3 gets 5.
    const Groups six = Make({{0}, {0, 1}, {1, 2, 3}}, 6);
    const GrCombinerGeometry geo6 = six.Geometry();
    GrCombinerBuild(&c, 1, &geo6);
    EXPECT_EQ(c.m_combinedTransforms.size(), 6u);
    EXPECT_EQ(c.m_worldToCombined, (std::vector<int32_t>{0, 1, 2, 5, 4, 3}));
}

TEST(GrCombiner, TwoSingleGroupsOnOneWorldTransform) {
    const Groups g = Make({{0}, {0}}, 1);
    const GrCombinerGeometry geo = g.Geometry();
    GrCombiner c;
    GrCombinerBuild(&c, 1, &geo);
    EXPECT_EQ(c.m_worldToCombined, (std::vector<int32_t>{1}));   // the higher group holds it
    // Group 0 is not the home, so it gets the copy instruction 0, 1 in the section of one.
    EXPECT_EQ(c.m_instructions, (std::vector<uint32_t>{END, END, END, 0, 1, END}));
}

GrMatrix Translation(float x) {
    GrMatrix m;
    GrMatrixIdentity(&m);
    m.m[0][3] = x;
    return m;
}

TEST(GrCombiner, ProgramAveragesInPlace) {
    // Two submodels: the example's groups, then one group of four.
    const Groups a = Make({{0}, {0, 1}, {1, 2, 3}}, 4);
    const Groups b = Make({{0, 1, 2, 3}}, 4);
    const GrCombinerGeometry geo[2] = {a.Geometry(), b.Geometry()};
    GrCombiner c;
    // World 3 is wanted by group 2 together with world 2, so it moves to spare slot 4, after the
    // four groups.
    GrCombinerBuild(&c, 2, geo);
    const float world[4] = {4, 8, 16, 32};
    for (uint32_t w = 0; w < 4; ++w) {
        const GrMatrix m = Translation(world[w]);
        GrCombinerSetWorld(&c, w, &m);
    }
    GrCombinerUpdate(&c);
    EXPECT_EQ(c.m_combinedDirty, 0u);
    EXPECT_EQ(c.m_combinedTransforms[0].m[0][3], 4.0f);
    EXPECT_EQ(c.m_combinedTransforms[1].m[0][3], (4 + 8) * 0.5f);
    // The expected value uses the program's own factor rather than a division by 3, so that exact
    // comparison holds.
    EXPECT_EQ(c.m_combinedTransforms[2].m[0][3], (8 + 16 + 32.0f) * 0.33333334f);
    EXPECT_EQ(c.m_combinedTransforms[3].m[0][3], (4 + 8 + 16 + 32) * 0.25f);
    // Four ones times 0.25: the averaging covers the rotation cells too.
    EXPECT_EQ(c.m_combinedTransforms[3].m[1][1], 1.0f);
    uint32_t count, first;
    GrCombinerGetGroupTransforms(&c, 1, &count, &first);
    EXPECT_EQ(count, 1u);
    // The first submodel has groups 0 to 2, so the second starts at 3.
    EXPECT_EQ(first, 3u);

    // Save and restore give the world values back and mark the state dirty.
    std::vector<GrMatrix> saved(4);
    GrCombinerSaveWorld(&c, saved.data());
    // World 0 is placed directly in group 0, which no instruction writes, so its value is
    // unchanged by the update.
    EXPECT_EQ(saved[0].m[0][3], 4.0f);
    GrCombinerRestoreWorld(&c, 4, saved.data());
    EXPECT_EQ(c.m_combinedDirty, 1u);
    // Four world transforms make 3 the last valid index.
    EXPECT_ASSERT(GrCombinerSetWorld(&c, 4, &saved[0]), "index < m_worldToCombined.Count()");
}

TEST(GrCombiner, InvalidInstructionIsLoggedAndRebuilt) {
    const Groups g = Make({{0}, {0, 1}, {1, 2, 3}}, 4);
    const GrCombinerGeometry geo = g.Geometry();
    GrCombiner c;
    GrCombinerBuild(&c, 1, &geo);
    const std::vector<uint32_t> program = c.m_instructions;
    // Word 1 is the destination of the first instruction and word 2 its first source. There are
    // only four slots, so 99 is out of range; the log shows it in hexadecimal as 00000063.
    c.m_instructions[2] = 99;
    LogCapture capture;
    GrCombinerUpdate(&c);
    // The position is 1 because word 0 is the end of the empty section of four.
    EXPECT_TRUE(capture.Saw(u"GrCombiner: Invalid combine instruction at 1 of 11"));
    EXPECT_TRUE(capture.Saw(u"GrCombiner: Instructions: 00000002 00000063 00000002 00000003 ffffffff"));
    EXPECT_EQ(c.m_instructions, program);
    // The update clears the flag, and the rebuild sets it again.
    EXPECT_EQ(c.m_combinedDirty, 1u);
}

TEST(GrCombiner, DynamicGeometryRefreshesItsBoundEveryUpdate) {
    HGrDynaset handle = GrDynasetCreate(GR_FVF_POSITION, 0);
    CGrDynGeo* dyn = IGrDynGeoFromHandle(handle);
    const GrCombinerGeometry geo = GrCombinerGeometryOfDynamic(dyn);
    GrCombiner c;
    GrCombinerBuild(&c, 1, &geo);
    const GrMatrix m = Translation(10);
    GrCombinerSetWorld(&c, 0, &m);
    // Uses up the dirty flag, so that the second update below has only the dynamic bound to
    // refresh.
    GrCombinerUpdate(&c);
    const GrVector3 lo{0, 0, 0}, hi{2, 2, 2};
    // No vertices are needed, but the unlock that sets the bounds asserts a lock before it.
    GrDynasetLockVertices(handle, 0);
    GrDynasetUnlockVertices(handle, &lo, &hi);
    GrCombinerUpdate(&c);   // not dirty: the bound alone
    // The box from 0 to 2 has its center at 1, and the translation adds 10 on x only.
    EXPECT_EQ(c.m_submodelBound[0].center.x, 11.0f);
    EXPECT_EQ(c.m_submodelBound[0].center.y, 1.0f);
    HandleClose(handle);
}

}  // namespace
