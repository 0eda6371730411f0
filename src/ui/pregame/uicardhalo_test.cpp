/*
 * Checks the finished halo mesh through its two accessors, which share one table built on first
 * use, so the tests can run in any order. The first test pins the vertices at fixed indices, the
 * second their spread over the corner groups and their limits, and the third that the triangle
 * list joins them all into an open frame. The limits are written out as numbers because the
 * generator keeps its constants private, so a change of shape has to be made in both places.
 */
#include "ui/pregame/uicardhalo.h"

#include "testing/zv_test.h"

#include <cmath>

namespace {

TEST(UiCardHalo, TheShippedVerticesSitAtTheirPlaces) {
    struct Row {
        uint32_t index;
        float position[3];
        uint32_t group;
        float normal[3];
        float uv[2];
    };
    const Row rows[] = {
        {0, {0.09122f, -0.19328f, -0.00021f}, 3, {0.0f, 0.28629f, -0.95814f}, {0.68758f, 0.10297f}},
        {1, {-0.09128f, -0.19328f, -0.00021f}, 2, {-0.0f, 0.28629f, -0.95814f}, {0.31226f, 0.10297f}},
        {2, {-0.19458f, -0.16123f, -0.00021f}, 2, {-0.96767f, 0.20567f, 0.14596f}, {0.1034f, 0.16881f}},
        {100, {-0.18327f, 0.19291f, -0.01436f}, 0, {-0.44636f, -0.0f, 0.89485f}, {0.10636f, 0.90922f}},
        {183, {0.1869f, 0.19104f, 0.00094f}, 1, {0.42781f, 0.0f, 0.90387f}, {0.86029f, 0.89017f}},
    };
    const UiCardHaloVertex* v = UiCardHaloVertices();
    for (const Row& row : rows) {
        const UiCardHaloVertex& got = v[row.index];
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(got.position[k], row.position[k]) << row.index;
            EXPECT_FLOAT_EQ(got.normal[k], row.normal[k]) << row.index;
        }
        EXPECT_EQ(got.group, row.group) << row.index;
        EXPECT_FLOAT_EQ(got.uv[0], row.uv[0]) << row.index;
        EXPECT_FLOAT_EQ(got.uv[1], row.uv[1]) << row.index;
    }
}

TEST(UiCardHalo, FourCornerGroupsWithinTheFramesBounds) {
    const UiCardHaloVertex* v = UiCardHaloVertices();
    uint32_t byGroup[UI_CARD_HALO_GROUPS] = {};
    for (uint32_t i = 0; i < UI_CARD_HALO_VERTICES; ++i) {
        const UiCardHaloVertex& x = v[i];
        // The group has to be in range before it indexes byGroup.
        ASSERT_LT(x.group, UI_CARD_HALO_GROUPS) << i;
        ++byGroup[x.group];
        // Each corner's vertices lie in its quarter, clear of the centre lines.
        const bool left = x.group == UI_CARD_HALO_GROUP_TOP_LEFT || x.group == UI_CARD_HALO_GROUP_BOTTOM_LEFT;
        const bool top = x.group == UI_CARD_HALO_GROUP_TOP_LEFT || x.group == UI_CARD_HALO_GROUP_TOP_RIGHT;
        EXPECT_EQ(x.position[0] < 0, left) << i;
        EXPECT_EQ(x.position[1] > 0, top) << i;
        // Generated arcs end at x = 0.194595 - 0.1 = 0.094595, but fixed vertices 0 and 1 reach in
        // to 0.09122 and 0.09128, so the limit sits just below those.
        EXPECT_GE(std::fabs(x.position[0]), 0.091f) << i;
        EXPECT_GE(std::fabs(x.position[1]), 0.091f) << i;
        EXPECT_LE(std::fabs(x.position[0]), 0.1945950f + 1e-6f) << i;
        EXPECT_GE(x.position[1], -0.1932790f - 1e-6f) << i;
        EXPECT_LE(x.position[1], 0.1941560f + 1e-6f) << i;
        EXPECT_GE(x.position[2], -0.0191211f - 1e-6f) << i;
        EXPECT_LE(x.position[2], 0.0159473f + 1e-6f) << i;
        for (float uv : x.uv) {
            EXPECT_GE(uv, 0.0004995f - 1e-6f) << i;
            EXPECT_LE(uv, 0.9995010f + 1e-6f) << i;
        }
    }
    // Eight stations of six profile points plus one stud make 49; the lower corners' seven
    // stations make 43.
    EXPECT_EQ(byGroup[0], 49u);
    EXPECT_EQ(byGroup[1], 49u);
    EXPECT_EQ(byGroup[2], 43u);
    EXPECT_EQ(byGroup[3], 43u);
}

TEST(UiCardHalo, EveryVertexIsUsedByProperTriangles) {
    const UiCardHaloVertex* v = UiCardHaloVertices();
    const uint16_t* index = UiCardHaloIndices();
    std::vector<uint32_t> uses(UI_CARD_HALO_VERTICES, 0);
    for (uint32_t i = 0; i < UI_CARD_HALO_INDICES; i += 3) {
        for (uint32_t k = 0; k < 3; ++k) {
            ASSERT_LT(index[i + k], UI_CARD_HALO_VERTICES) << i;
            ++uses[index[i + k]];
        }
        EXPECT_NE(index[i], index[i + 1]) << i;
        EXPECT_NE(index[i + 1], index[i + 2]) << i;
        EXPECT_NE(index[i], index[i + 2]) << i;
    }
    for (uint32_t i = 0; i < UI_CARD_HALO_VERTICES; ++i)
        EXPECT_GT(uses[i], 0u) << i;
    // A frame: nothing spans the hole in the middle.
    for (uint32_t i = 0; i < UI_CARD_HALO_INDICES; i += 3) {
        float cx = 0, cy = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            cx += v[index[i + k]].position[0] / 3;
            cy += v[index[i + k]].position[1] / 3;
        }
        // The innermost edge at the middle of an upper corner's arc lies near 0.0946 + 0.065 *
        // 0.707 = 0.14 on both axes, so a centroid below 0.12 means a triangle joins vertices
        // across the opening.
        EXPECT_GT(std::max(std::fabs(cx), std::fabs(cy)), 0.12f) << i;
    }
}

}  // namespace
