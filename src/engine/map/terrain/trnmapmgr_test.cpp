/*
 * Checks the map manager and its shadow store on a map of 64 x 96 tiles, which makes 2 x 3 chunks.
 * Every test starts from a newly created manager, fills the grids, tables or records it needs and
 * compares the results with values worked out from the same formulas. The layout tests feed
 * block-ordered data in and look it up in row order, so a wrong block, row or stride shows up as a
 * wrong value. The shadow tests go through whole records, good ones first and then damaged ones.
 */
#include "engine/map/terrain/trnmapmgr.h"

#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnshadowstore.h"
#include "testing/zv_test.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// The sides differ, so code that swaps columns and rows gives other results here.
class TrnMapMgrTest : public ::testing::Test {
protected:
    void SetUp() override { TrnMapMgrCreate(&m_mgr, {64, 96}); }
    void TearDown() override { TrnMapMgrDestroy(&m_mgr); }

    ITerrain::MapMgr m_mgr;
};

TEST_F(TrnMapMgrTest, CreatedEmpty) {
    EXPECT_EQ(m_mgr.heights.Dims().x, 64u);
    // 64 / 32 = 2 chunks across times 96 / 32 = 3 down.
    EXPECT_EQ(m_mgr.chunkBounds.Count(), 6u);
    EXPECT_EQ(m_mgr.twoBitMap.Count(), 64u * 96 / 4);
    EXPECT_EQ(m_mgr.GetTileCount(), 0u);
    EXPECT_EQ(m_mgr.shadowStore.entries.Count(), 6u);
    EXPECT_EQ(m_mgr.shadowStore.blocks.Count(), 6u * 128);
    uint8_t map[TRN_SHADOW_MAP_BYTES];
    EXPECT_FALSE(TrnShadowDecompress(&m_mgr.shadowStore, {1, 2}, map));   // no runs yet
}

// Heights loaded from block-major samples: the extra column and row repeat
// their neighbours; the bounds take in the 33rd row and column; copying
// leaves them out.
TEST_F(TrnMapMgrTest, HeightsBoundsAndCopy) {
    std::vector<float> blockMajor(64 * 96);
    for (uint32_t b = 0; b < 6; ++b)
        for (uint32_t i = 0; i < 1024; ++i) {
            // Blocks run two to a row: b = 3, i = 33 is block column 1, row 1, and inside it
            // column 1, row 1, so the sample is (33, 33) with height 33 - 330 = -297.
            const uint32_t x = (b % 2) * 32 + i % 32, y = (b / 2) * 32 + i / 32;
            blockMajor[b * 1024 + i] = float(x) - 10.0f * float(y);
        }
    m_mgr.heights.LoadBlocks(blockMajor.data());
    // Both loops include the end, so they reach the extra column and row; Cell(64, 96) must equal
    // sample (63, 95), 63 - 950 = -887.
    for (uint32_t y = 0; y <= 96; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            ASSERT_EQ(m_mgr.heights.Cell(x, y), float(std::min(x, 63u)) - 10.0f * float(std::min(y, 95u)))
                << x << "," << y;
    TrnComputeChunkBounds(&m_mgr, {0, 0, 2, 3});
    EXPECT_EQ(m_mgr.chunkBounds[0].min, -320.0f);   // row 32, column 0
    EXPECT_EQ(m_mgr.chunkBounds[0].max, 32.0f);     // row 0, column 32
    // Chunk 5 is chunk (1, 2), samples 32..64 by 64..96. Row 96 repeats row 95 and column 64
    // repeats column 63, hence 950 and 63 rather than 960 and 64.
    EXPECT_EQ(m_mgr.chunkBounds[5].min, 32.0f - 950.0f);
    EXPECT_EQ(m_mgr.chunkBounds[5].max, 63.0f - 640.0f);

    // 6144 x 9216 units, exactly 2 x 3 chunks of 3072, so chunk row 2 begins 6144 below y1 and
    // ends on the rectangle's y0.
    const CRect mapRect = {-3072.0f, -6000.0f, 3072.0f, 3216.0f};
    TrnBox box;
    TrnGetChunkBox(m_mgr.chunkBounds, {2, 3}, mapRect, {1, 2}, &box);
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.x, 3072.0f);
    EXPECT_EQ(box.max.y, 3216.0f - 6144.0f);
    EXPECT_EQ(box.min.y, 3216.0f - 9216.0f);
    EXPECT_EQ(box.min.z, m_mgr.chunkBounds[5].min);
    EXPECT_EQ(box.max.z, m_mgr.chunkBounds[5].max);

    TrnCoord dims;
    TArray<float> copy;
    TrnCopyGrid(m_mgr.heights, &dims, &copy);
    ASSERT_EQ(copy.Count(), 64u * 96);
    EXPECT_EQ(copy[95 * 64 + 63], 63.0f - 950.0f);
    // The first cell of row 1. A copy that kept the extra column would have a stride of 65 and
    // hold 63 here.
    EXPECT_EQ(copy[64], -10.0f);
}

TEST_F(TrnMapMgrTest, TilesAndCursors) {
    const uint8_t table[] = {3, 1, 2};
    const uint32_t surfaces[] = {0x00, 0x44, 0x3C};
    TrnSetTileTable(&m_mgr, 3, table);
    TrnSetTileSurfaces(&m_mgr, 3, surfaces);
    EXPECT_EQ(m_mgr.GetTileCount(), 3u);
    m_mgr.tileIds.Cell(10, 20) = 2;
    m_mgr.tileIds.Cell(64, 96) = 1;
    EXPECT_TRUE(TrnCheckTileIds(&m_mgr));
    EXPECT_EQ(TrnGetTileSurface(&m_mgr, {10, 20}), 0x3Cu);
    EXPECT_EQ(TrnGetTileSurface(&m_mgr, {0, 0}), 0x00u);
    uint32_t count = 0;
    EXPECT_EQ(TrnGetTileSurfaces(&m_mgr, &count)[1], 0x44u);
    EXPECT_EQ(count, 3u);
    // With three entries 3 is the first bad id. The coordinate itself is allowed, so the assertion
    // below comes from the id alone.
    m_mgr.tileIds.Cell(64, 0) = 3;   // in the extra column
    EXPECT_FALSE(TrnCheckTileIds(&m_mgr));
    EXPECT_ASSERT(TrnGetTileSurface(&m_mgr, {64, 0}), "tileId < mapMgr->GetTileCount()");

    TBlockGridCursor<uint8_t> cursor;
    // One row of three tiles, x 9 to 11; the second is the tile (10, 20) set above.
    TrnTileIdCursor(&cursor, &m_mgr, {9, 20, 12, 21});
    EXPECT_EQ(*cursor.Next(), 0);
    EXPECT_EQ(*cursor.Next(), 2);
    TBlockGridCursor<float> heights;
    // The limits are 65 and 97, the extra column and row included; 66 and 98 are the first values
    // past them.
    EXPECT_ASSERT(TrnHeightCursor(&heights, &m_mgr, {0, 0, 66, 1}), "rect.x1 <= terrain->dims.x + 1");
    EXPECT_ASSERT(TrnHeightCursor(&heights, &m_mgr, {0, 0, 1, 98}), "rect.y1 <= terrain->dims.y + 1");
    EXPECT_ASSERT(TrnHeightCursor(&heights, &m_mgr, {3, 0, 2, 1}), "rect.x0 <= rect.x1");
}

// The two-bit map arrives in 32 x 32-tile blocks of 32 rows of 8 bytes and
// is stored row-major.
TEST_F(TrnMapMgrTest, TwoBitMap) {
    // Three spare bytes follow the map, so the cursor has to stop at the map's end and not at the
    // buffer's.
    std::vector<uint8_t> bytes(64 * 96 / 4 + 3);
    // i * 13 alone repeats every 256 bytes, the size of a block; i / 256 makes the blocks differ,
    // so swapped blocks are noticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + i / 256);
    const uint8_t* cursor = bytes.data();
    ASSERT_TRUE(TrnReadTwoBitMap(&m_mgr, &cursor, bytes.data() + bytes.size()));
    EXPECT_EQ(cursor, bytes.data() + 64 * 96 / 4);
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t xb = 0; xb < 16; ++xb) {
            // A map row of 16 bytes crosses two blocks. For y = 33, xb = 9 the block is 3, and map
            // byte 537 comes from input byte 3 * 256 + 8 + 1 = 777.
            const size_t block = (y / 32) * 2 + xb / 8;
            ASSERT_EQ(m_mgr.twoBitMap[y * 16 + xb], bytes[block * 256 + (y % 32) * 8 + xb % 8]) << xb << "," << y;
        }
    cursor = bytes.data();
    // One byte short: the read must fail and leave the cursor where it was.
    EXPECT_FALSE(TrnReadTwoBitMap(&m_mgr, &cursor, bytes.data() + 64 * 96 / 4 - 1));
    EXPECT_EQ(cursor, bytes.data());
}

// The shadow store: the reset shares one coding of an empty map; the record
// written and read back gives the same maps and blocks.
TEST_F(TrnMapMgrTest, ShadowStoreResetWriteRead) {
    ITerrain::ShadowStore& store = m_mgr.shadowStore;
    TrnShadowStoreReset(&store);
    EXPECT_EQ(store.m_shadowData.Count(), 544u);
    uint8_t map[TRN_SHADOW_MAP_BYTES];
    for (uint32_t cy = 0; cy < 3; ++cy)
        for (uint32_t cx = 0; cx < 2; ++cx) {
            // Filled with nonzero bytes first, so the zeros checked below can only come from the
            // decompression.
            std::memset(map, 0xEE, sizeof map);
            ASSERT_TRUE(TrnShadowDecompress(&store, {cx, cy}, map));
            for (uint8_t b : map)
                ASSERT_EQ(b, 0);
        }

    // A record of six different maps.
    std::mt19937 random(9);
    std::vector<std::vector<uint8_t>> maps;
    TArray<uint8_t> record;
    for (uint32_t c = 0; c < 6; ++c) {
        std::vector<uint8_t> m(TRN_SHADOW_MAP_BYTES, 0);
        for (uint32_t i = 0; i < c * 500; ++i)
            m[random() % m.size()] = uint8_t(random());
        std::vector<uint8_t> runs(size_t(TRN_SHADOW_ROWS) * (TRN_SHADOW_BITS + 1));
        size_t count = 0;
        ASSERT_TRUE(TrnShadowEncode(m.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS, runs.data(),
                                    runs.size(), &count));
        // Each chunk's part of the record is a four-byte little-endian run length, the runs, then
        // the 128-byte block.
        const uint8_t length[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), 0};
        record.Append(length, 4);
        record.Append(runs.data(), count);
        uint8_t block[128];
        // A different fill per chunk shows below whether each entry points at its own block.
        std::memset(block, int(c + 1), sizeof block);
        record.Append(block, 128);
        maps.push_back(m);
    }
    // A marker after the last chunk; the cursor must end on it, and the written record must lack
    // it.
    record.Add(0x55);
    const uint8_t* cursor = record.Ptr();
    ASSERT_TRUE(TrnShadowStoreRead(&store, &cursor, record.Term()));
    EXPECT_EQ(*cursor, 0x55);
    for (uint32_t c = 0; c < 6; ++c) {
        ASSERT_TRUE(TrnShadowDecompress(&store, {c % 2, c / 2}, map));
        EXPECT_EQ(std::memcmp(map, maps[c].data(), sizeof map), 0) << c;
        EXPECT_EQ(store.entries[c].block[127], c + 1);
    }
    TArray<uint8_t> again;
    TrnShadowStoreWrite(&store, &again);
    ASSERT_EQ(again.Count(), record.Count() - 1);
    EXPECT_EQ(std::memcmp(again.Ptr(), record.Ptr(), again.Count()), 0);
}

// A chunk's run length that passes the record's end - by its runs or by its
// block - fails the read, whatever the total, and leaves no chunk pointing
// at runs.
TEST_F(TrnMapMgrTest, ShadowStoreReadChecksEveryChunk) {
    ITerrain::ShadowStore& store = m_mgr.shadowStore;
    TrnShadowStoreReset(&store);
    TArray<uint8_t> good;
    TrnShadowStoreWrite(&store, &good);   // 6 x (4 + 544 + 128)
    struct Case {
        const char* name;
        uint32_t chunk;       // whose length is patched
        uint32_t length;
        size_t cut;           // bytes dropped from the end
    };
    // The huge length would wrap in a 32-bit sum: 0xFFFFFFF0 + 128 gives 112. Length 545 in the
    // last chunk needs 673 bytes with its block where 672 remain.
    const Case cases[] = {
        {"first chunk claims everything", 0, uint32_t(good.Count()), 0},
        {"huge length", 2, 0xFFFFFFF0u, 0},
        {"last runs reach into nothing", 5, 545, 0},
        {"block cut short", 5, 544, 1},
        {"length cut short", 0, 544, good.Count() - 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(good.Ptr(), good.Term() - c.cut);
        const size_t at = size_t(c.chunk) * (4 + 544 + 128);
        // The last case keeps only two bytes, too few to hold a length to patch.
        if (at + 4 <= bytes.size())
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = uint8_t(c.length >> (8 * i));
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(TrnShadowStoreRead(&store, &cursor, bytes.data() + bytes.size())) << c.name;
        EXPECT_EQ(cursor, bytes.data());
        // Chunks read before the bad one must be cleared too: with chunk 5 damaged, entries 0 to 4
        // also end up without runs.
        for (const ITerrain::ShadowEntry& entry : store.entries) {
            EXPECT_EQ(entry.runLength, 0u) << c.name;
            EXPECT_EQ(entry.runs, nullptr);
        }
        uint8_t map[TRN_SHADOW_MAP_BYTES];
        EXPECT_FALSE(TrnShadowDecompress(&store, {1, 1}, map));
    }
}

}  // namespace
