// The box and triangle tables, box maps and their leaf chains.
#include "engine/map/terrain/trnchunkbox.h"

#include "testing/zv_test.h"

#include <set>
#include <vector>

namespace {

// Five levels can split: 1 + 4 + 16 + 64 + 256 = 341 boxes, from size 32 down to size 2.
TEST(TrnTable, BoxLevelsCornersSidesAndBits) {
    uint32_t perSize[33] = {};
    for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box)
        ++perSize[g_trnTables.box[box].size];
    EXPECT_EQ(perSize[32], 1u);
    EXPECT_EQ(perSize[16], 4u);
    EXPECT_EQ(perSize[8], 16u);
    EXPECT_EQ(perSize[4], 64u);
    EXPECT_EQ(perSize[2], 256u);

    // 1 + 4 + 16 + 64 = 85 boxes come before the size 2 level, so 85 is its first box.
    const TrnBoxInfo& nwLeaf = g_trnTables.box[85];
    EXPECT_EQ(nwLeaf.size, 2);
    EXPECT_EQ(nwLeaf.x, 0);
    EXPECT_EQ(nwLeaf.y, 0);

    const uint8_t masks[5] = {15, 5, 6, 9, 10};
    // A quadrant of size 16 owns 4 * 16 * 16 = 1024 triangle bits, hence the steps of 1024. The
    // root starts at 0 as well, since its range covers all four.
    const uint16_t offsets[5] = {0, 0, 1024, 2048, 3072};
    for (uint32_t box = 0; box < 5; ++box) {
        EXPECT_EQ(g_trnTables.box[box].sideMask, masks[box]) << box;
        EXPECT_EQ(g_trnTables.box[box].bitOffset, offsets[box]) << box;
    }
    // Across the border: the mirrored box of the neighbouring chunk.
    EXPECT_EQ(g_trnTables.box[1].across[DIR_WEST], 2);
    EXPECT_EQ(g_trnTables.box[1].across[DIR_NORTH], 3);
    EXPECT_EQ(g_trnTables.box[1].across[DIR_EAST], 2);
    EXPECT_EQ(g_trnTables.box[1].across[DIR_SOUTH], 3);
    // A child keeps its parent's outer sides only.
    EXPECT_EQ(g_trnTables.box[5].sideMask, 5);   // north-west of the north-west quadrant
    EXPECT_EQ(g_trnTables.box[8].sideMask, 0);   // its south-east child
    EXPECT_EQ(TrnBoxIndexAt(0, 0, 2), 85u);
    // The last box of size 2 is also the last one that can split.
    EXPECT_EQ(TrnBoxIndexAt(30, 30, 2), 340u);

    // Boxes from 341 on are the single tiles, with four triangle bits each: the last tile starts
    // at 4096 - 4 = 4092.
    TrnBoxInfo one;
    TrnBoxGetInfo(341, &one);
    EXPECT_EQ(one.size, 1);
    EXPECT_EQ(one.x, 0);
    EXPECT_EQ(one.y, 0);
    EXPECT_EQ(one.bitOffset, 0);
    TrnBoxGetInfo(1364, &one);
    EXPECT_EQ(one.x, 31);
    EXPECT_EQ(one.y, 31);
    EXPECT_EQ(one.bitOffset, 4092);
}

TEST(TrnTable, TrianglesAndTheVertexTable) {
    // The four corners of the chunk come first, then its centre, which is why the root triangle
    // below has vertex 4 as its midpoint.
    const uint8_t corners[5][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    for (uint32_t v = 0; v < 5; ++v) {
        EXPECT_EQ(g_trnTables.vertX[v], corners[v][0]) << v;
        EXPECT_EQ(g_trnTables.vertY[v], corners[v][1]) << v;
    }
    // Together with the checks in the loop, a full set shows that vertIndex and the vertX and
    // vertY tables are inverse to each other, with no number used twice.
    std::set<uint16_t> numbers;
    for (uint32_t y = 0; y < TRN_VERT_SIDE; ++y) {
        for (uint32_t x = 0; x < TRN_VERT_SIDE; ++x) {
            const uint16_t v = g_trnTables.vertIndex[y * TRN_VERT_SIDE + x];
            ASSERT_LT(v, TRN_VERT_COUNT);
            EXPECT_EQ(g_trnTables.vertX[v], x);
            EXPECT_EQ(g_trnTables.vertY[v], y);
            numbers.insert(v);
        }
    }
    EXPECT_EQ(numbers.size(), TRN_VERT_COUNT);

    EXPECT_EQ(g_trnTables.tri[0].partner, 1);
    EXPECT_EQ(g_trnTables.tri[0].mid, 4);
    // The bound keeps the children inside the table: the last t is TRN_TRI_COUNT / 2 - 2, and its
    // second child is TRN_TRI_COUNT - 1.
    for (uint32_t t = 0; t < TRN_TRI_COUNT / 2 - 1; ++t) {
        const TrnTriInfo& tri = g_trnTables.tri[t];
        // The children meet at the hypotenuse's midpoint and halve it.
        EXPECT_EQ(g_trnTables.tri[2 * t + 2].apex, tri.mid);
        EXPECT_EQ(g_trnTables.tri[2 * t + 3].apex, tri.mid);
        // Doubling the midpoint instead of halving the sum also catches a sum that is odd.
        EXPECT_EQ(g_trnTables.vertX[tri.mid] * 2, g_trnTables.vertX[tri.left] + g_trnTables.vertX[tri.right]);
        if (tri.partner != TRN_NONE) {
            // Partnership has to be mutual and within one level, as the two triangles share a
            // hypotenuse.
            EXPECT_EQ(g_trnTables.tri[tri.partner].partner, t);
            EXPECT_EQ(g_trnTables.tri[tri.partner].level, tri.level);
            EXPECT_EQ(tri.hypDir, TRN_NONE & 0xFF);
        } else {
            EXPECT_LT(tri.hypDir, DIRECTIONS) << t;   // only the border has no partner
        }
    }
    // Root 0 touches the west and north sides, root 1 the east and south.
    EXPECT_EQ(g_trnTables.tri[2].hypDir, DIR_WEST);
    EXPECT_EQ(g_trnTables.tri[3].hypDir, DIR_NORTH);
    EXPECT_EQ(g_trnTables.tri[4].hypDir, DIR_EAST);
    EXPECT_EQ(g_trnTables.tri[5].hypDir, DIR_SOUTH);

    // The coordinates stop 1/2048 short of 0 and 1 at either end.
    EXPECT_FLOAT_EQ(g_trnTables.texCoord[0], 1.0f / 2048.0f);
    EXPECT_FLOAT_EQ(g_trnTables.texCoord[32], 2047.0f / 2048.0f);
    // Reciprocals are rounded down: 256 / 3 gives 85 and 65536 / 255 gives 257.
    EXPECT_EQ(g_trnTables.recip256[3], 85u);
    EXPECT_EQ(g_trnTables.recip65536[255], 257u);
    EXPECT_EQ(TrnDirFromEdge(EDGE_BOTTOM), DIR_SOUTH);
    EXPECT_ASSERT(TrnDirFromEdge(EDGE_VERTICAL), "No valid case");
}

// Gives each test a new allocator and a map with the root alone.
class TrnBoxMapTest : public testing::Test {
protected:
    void SetUp() override {
        TrnChainCreate(&m_alloc);
        TrnBoxMapInit(&m_map, &m_alloc);
    }
    void TearDown() override {
        // The map's records live in the allocator, so they go back while it still exists.
        TrnBoxMapFreeLeaves(&m_map);
        TrnChainDestroy(&m_alloc);
    }
    std::vector<uint16_t> Leaves() {
        TrnBoxMapBuildLeaves(&m_map);
        // TrnBoxMapGetLeaves writes through a bare pointer, so the vector has room for the largest
        // list first and is cut to the returned count afterwards.
        std::vector<uint16_t> out(ITerrain::BOX_LEAVES_MAX);
        out.resize(TrnBoxMapGetLeaves(&m_map, out.data()));
        return out;
    }
    ITerrain::ChainAlloc m_alloc;
    ITerrain::BoxMap m_map;
};

TEST_F(TrnBoxMapTest, SplitsCountHashAndWalkOrder) {
    EXPECT_EQ(Leaves(), std::vector<uint16_t>({0}));
    TrnBoxMapSplit(&m_map, 0);
    // The hash uses the count after the split, 4 here and 7 for the next one.
    EXPECT_EQ(m_map.m_hash, (0u ^ 4u) | 0u);
    TrnBoxMapSplit(&m_map, 1);
    EXPECT_EQ(m_map.m_count, 7u);
    // 1 ^ 7 is 6, with 65536 for the shifted box number, so the sum is 4 + 65542 = 65546.
    EXPECT_EQ(m_map.m_hash, 4u + ((1u ^ 7u) | (1u << 16)));
    // The children of box 1 come after boxes 2 to 4, because the list goes level by level and not
    // down each branch.
    EXPECT_EQ(Leaves(), std::vector<uint16_t>({2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(m_map.IsSplit(1));
    EXPECT_FALSE(m_map.IsSplit(2));
    EXPECT_EQ(TrnBoxMapLowestPresent(&m_map, 5), 5u);
    // Box 21 is a child of 5 and box 11 a child of 2. Neither parent is split, so the search stops
    // one step up.
    EXPECT_EQ(TrnBoxMapLowestPresent(&m_map, 4 * 5 + 1), 5u);
    EXPECT_EQ(TrnBoxMapLowestPresent(&m_map, 4 * 2 + 3), 2u);
    // Box 21 is within the splittable range, but its parent 5 is not split yet. Box 1 below is
    // present but already split.
    EXPECT_ASSERT(TrnBoxMapSplit(&m_map, 21), "IsPresent");
    EXPECT_ASSERT(TrnBoxMapSplit(&m_map, 1), "IsSplit");
}

TEST_F(TrnBoxMapTest, FullDetailListsEveryTileThroughTheChain) {
    TrnBoxMapFill(&m_map);
    const std::vector<uint16_t> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 1024u);
    for (uint32_t i = 0; i < 1024; ++i)
        EXPECT_EQ(leaves[i], 341 + i);
    EXPECT_NE(m_map.m_chain, 0);
    // Moving the map hands its chain over; the source keeps none.
    ITerrain::BoxMap other;
    // Both maps need the same allocator, which TrnBoxMapCopy asserts before it moves a chain.
    TrnBoxMapInit(&other, &m_alloc);
    TrnBoxMapCopy(&other, &m_map);
    EXPECT_EQ(m_map.m_chain, 0);
    std::vector<uint16_t> moved(ITerrain::BOX_LEAVES_MAX);
    moved.resize(TrnBoxMapGetLeaves(&other, moved.data()));
    EXPECT_EQ(moved, leaves);
    // Freed records are taken again before the array grows.
    const uint32_t records = m_alloc.m_chunkBuffer.Count();
    TrnBoxMapFreeLeaves(&other);
    // The copy took only the chain from m_map, not its bits, so the same 1024 leaves can be listed
    // again.
    TrnBoxMapBuildLeaves(&m_map);
    EXPECT_EQ(m_alloc.m_chunkBuffer.Count(), records);
    EXPECT_ASSERT(TrnBoxMapCopy(&m_map, &m_map), "rhs != map");
}

}  // namespace
