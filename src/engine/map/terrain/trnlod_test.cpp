// The level of detail over whole terrains: crack freedom, monotonicity in
// the LOD factor, index lists, incremental refinement and stitching.
#include "engine/map/terrain/trnlod_testing.h"

#include "engine/map/terrain/trntable.h"
#include "testing/zv_test.h"

#include <cmath>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <random>

namespace {

// A height field of gx x gy chunks: smooth hills with rough patches, cliffs
// and flat stretches, so that every box size gets split somewhere.
std::vector<float> LodHeights(TrnCoord chunks, uint32_t seed, float roughness) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const uint32_t w = chunks.x * CHUNK_SIZE + 1, h = chunks.y * CHUNK_SIZE + 1;
    std::vector<float> z(size_t(w) * h);
    const float fx = 0.02f + 0.2f * unit(rng), fy = 0.02f + 0.2f * unit(rng);
    const float amp = 200.0f + 3000.0f * unit(rng);
    const uint32_t cliffX = rng() % w;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            float v = -amp * std::sin(float(x) * fx) * std::cos(float(y) * fy);
            if (x > cliffX)
                v -= 800.0f * roughness;
            if (((x / 16) + (y / 16)) % 3 == 0)
                v += roughness * 400.0f * (unit(rng) - 0.5f);
            if (((x / 8) * 7 + (y / 8)) % 5 == 1)
                v = -100.0f;   // flat stretches
            z[size_t(y) * w + x] = v;
        }
    }
    return z;
}

// Every edge of every triangle is either shared, the other way round, by a
// triangle on its other side, or lies on the terrain's border. That is what
// carrying the same vertices on both sides of every chunk and box border
// means for the drawn mesh. Also checks that the triangles cover the
// terrain once (area) and that none is degenerate.
// Triangle edges run along x, y or a diagonal, a power of two long: a slot
// per vertex, direction and length holds whether the edge is drawn.
uint32_t LodEdgeSlot(uint32_t w, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int32_t dx = bx - ax, dy = by - ay;
    const uint32_t dir = uint32_t((dx > 0) - (dx < 0) + 1) * 3 + uint32_t((dy > 0) - (dy < 0) + 1);
    const uint32_t length = uint32_t(std::max(std::abs(dx), std::abs(dy)));
    if (!length || (length & (length - 1)) || length > CHUNK_SIZE)
        ADD_FAILURE() << "an edge " << length << " long";
    const uint32_t lengthLog = uint32_t(std::countr_zero(length));
    return ((uint32_t(ay) * (w + 1) + uint32_t(ax)) * 9 + dir) * 6 + lengthLog;
}

// Every edge of every triangle is either drawn the other way round by a
// triangle on its other side, or lies on the terrain's border: both sides
// of every chunk and box border carry the same vertices. Also checks that
// the triangles cover the terrain once (area) and that none is degenerate
// or drawn twice.
void ExpectCrackFree(const TrnLodWorld& world, const char* what) {
    const TrnRect& a = world.active;
    const uint32_t w = (a.x1 - a.x0) * CHUNK_SIZE, h = (a.y1 - a.y0) * CHUNK_SIZE;
    static std::vector<uint8_t> drawn;   // kept: the pages stay mapped between checks
    drawn.assign(size_t(w + 1) * (h + 1) * 9 * 6, 0);
    static std::vector<uint32_t> xy;
    xy.clear();
    xy.reserve(size_t(w) * h * 2 * 6);
    for (uint32_t cy = a.y0; cy < a.y1; ++cy)
        for (uint32_t cx = a.x0; cx < a.x1; ++cx)
            TrnLodChunkTriangles(&world, {cx, cy}, &xy);
    // Coordinates from the active rect's corner.
    for (size_t i = 0; i < xy.size(); ++i)
        xy[i] -= (i % 2 ? a.y0 : a.x0) * CHUNK_SIZE;
    int64_t area2 = 0;
    uint32_t twice = 0;
    for (size_t t = 0; t < xy.size(); t += 6) {
        const int32_t* p = reinterpret_cast<const int32_t*>(&xy[t]);
        const int64_t cross = int64_t(p[2] - p[0]) * (p[5] - p[1]) - int64_t(p[3] - p[1]) * (p[4] - p[0]);
        // Every triangle winds as the near quads do (east, then south):
        // the back end culls the other side, and drew no far chunk.
        ASSERT_GT(cross, 0) << what << ": a triangle wound the other way";
        area2 += cross;
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t i = 2 * e, j = 2 * ((e + 1) % 3);
            uint8_t& slot = drawn[LodEdgeSlot(w, p[i], p[i + 1], p[j], p[j + 1])];
            twice += slot;
            slot = 1;
        }
    }
    EXPECT_EQ(area2, int64_t(w) * h * 2) << what;
    EXPECT_EQ(twice, 0u) << what << ": edges drawn twice";
    uint32_t open = 0;
    for (size_t t = 0; t < xy.size(); t += 6) {
        const int32_t* p = reinterpret_cast<const int32_t*>(&xy[t]);
        for (uint32_t e = 0; e < 3; ++e) {
            const int32_t ax = p[2 * e], ay = p[2 * e + 1], bx = p[2 * ((e + 1) % 3)], by = p[2 * ((e + 1) % 3) + 1];
            if (drawn[LodEdgeSlot(w, bx, by, ax, ay)])
                continue;
            const bool border = (ax == bx && (ax == 0 || uint32_t(ax) == w)) || (ay == by && (ay == 0 || uint32_t(ay) == h));
            if (!border && open++ < 5)
                ADD_FAILURE() << what << ": crack along (" << ax << ", " << ay << ") - (" << bx << ", " << by << ")";
        }
    }
    EXPECT_EQ(open, 0u) << what;
}

class TrnLodTest : public testing::Test {
protected:
    void TearDown() override {
        TrnLodReset();
        EXPECT_EQ(TrnEdgeNodesInUse(), 0u);
    }
};

TEST_F(TrnLodTest, CrackFreeOverRandomTerrainsCamerasAndFactors) {
    std::mt19937 rng(102);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t round = 0; round < 10; ++round) {
        const TrnCoord chunks = {2 + uint32_t(rng() % 3), 2 + uint32_t(rng() % 3)};
        TrnLodWorld world;
        TrnLodWorldCreate(&world, chunks, LodHeights(chunks, round, unit(rng) * 3.0f));
        world.quality = uint32_t(rng() % 3);
        const float wx = float(chunks.x) * CHUNK_WORLD_SIZE, wy = float(chunks.y) * CHUNK_WORLD_SIZE;
        for (uint32_t step = 0; step < 6; ++step) {
            const float factors[] = {0.1f, 0.5f, 1.0f, 2.0f, 4.0f, 10.0f};
            TrnSetLodFactor(factors[rng() % 6]);
            const CVector3 camera = {unit(rng) * wx * 1.4f - 0.2f * wx, unit(rng) * wy * 1.4f - 0.2f * wy,
                                     -100.0f - 20000.0f * unit(rng) * unit(rng)};
            TrnLodWorldUpdate(&world, camera);
            const std::string what = "round " + std::to_string(round) + " step " + std::to_string(step);
            ExpectCrackFree(world, what.c_str());
            if (HasFailure())
                break;
        }
        TrnLodWorldDestroy(&world);
        if (HasFailure())
            break;
    }
}


// The triangles of every chunk, in chunk order, as terrain sample coords.
std::vector<uint32_t> LodAllTriangles(const TrnLodWorld& world) {
    std::vector<uint32_t> xy;
    for (uint32_t cy = 0; cy < world.chunkDims.y; ++cy)
        for (uint32_t cx = 0; cx < world.chunkDims.x; ++cx)
            TrnLodChunkTriangles(&world, {cx, cy}, &xy);
    return xy;
}

TEST_F(TrnLodTest, LargerFactorsNeverGiveFewerTriangles) {
    const TrnCoord chunks = {3, 3};
    const std::vector<float> heights = LodHeights(chunks, 7, 1.5f);
    const float factors[] = {0.1f, 0.3f, 1.0f, 2.0f, 5.0f, 10.0f};
    TrnLodWorld worlds[6];
    for (TrnLodWorld& world : worlds)
        TrnLodWorldCreate(&world, chunks, heights);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t step = 0; step < 10; ++step) {
        const CVector3 camera = {unit(rng) * 3 * CHUNK_WORLD_SIZE, unit(rng) * 3 * CHUNK_WORLD_SIZE,
                                 -200.0f - 30000.0f * unit(rng) * unit(rng)};
        uint32_t before = 0;
        for (uint32_t i = 0; i < 6; ++i) {
            TrnSetLodFactor(factors[i]);
            TrnLodWorldUpdate(&worlds[i], camera);
            const uint32_t count = TrnLodTriangleCount(&worlds[i]);
            EXPECT_GE(count, before) << "factor " << factors[i] << " step " << step;
            before = count;
        }
    }
    for (TrnLodWorld& world : worlds)
        TrnLodWorldDestroy(&world);
}

TEST_F(TrnLodTest, IncrementalUpdatesMatchAFreshBuild) {
    const TrnCoord chunks = {3, 2};
    const std::vector<float> heights = LodHeights(chunks, 3, 2.0f);
    TrnLodWorld moving;
    TrnLodWorldCreate(&moving, chunks, heights);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t step = 0; step < 8; ++step) {
        const CVector3 camera = {unit(rng) * 3 * CHUNK_WORLD_SIZE, unit(rng) * 2 * CHUNK_WORLD_SIZE,
                                 -300.0f - 8000.0f * unit(rng)};
        TrnLodWorldUpdate(&moving, camera);
        TrnLodWorld fresh;
        TrnLodWorldCreate(&fresh, chunks, heights);
        TrnLodWorldUpdate(&fresh, camera);
        EXPECT_EQ(LodAllTriangles(moving), LodAllTriangles(fresh)) << "step " << step;
        TrnLodWorldDestroy(&fresh);
    }
    // The same camera again: the same splits everywhere, nothing to do.
    const CVector3 camera = {100, 200, -5000};
    TrnLodWorldUpdate(&moving, camera);
    TrnLodWorldUpdate(&moving, camera);
    EXPECT_EQ(moving.triangulated, 0u);
    EXPECT_EQ(moving.stitched, 0u);
    EXPECT_EQ(moving.modeled, 0u);
    TrnLodWorldDestroy(&moving);
}

TEST_F(TrnLodTest, IndexListsEdgeListsAndNearMode) {
    const TrnCoord chunks = {3, 3};
    TrnLodWorld world;
    TrnLodWorldCreate(&world, chunks, LodHeights(chunks, 11, 2.5f));
    world.quality = 2;
    const CVector3 camera = {1000, 3 * CHUNK_WORLD_SIZE - 1000, -800};   // over chunk (0, 0)
    TrnLodWorldUpdate(&world, camera);
    ExpectCrackFree(world, "near mode");
    uint32_t coarse = 0, near = 0;
    for (uint32_t cy = 0; cy < chunks.y; ++cy) {
        for (uint32_t cx = 0; cx < chunks.x; ++cx) {
            const ITerrain::Chunk* chunk = TrnChunkTableGet(&world.table, {cx, cy});
            const ITerrain::IndexList& list = chunk->m_indexBuffer;
            // Chunks whose texture level is 0 (within 3072 units at this
            // quality) are in near mode, which draws quads of its own.
            EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_NEAR), chunk->wantedTextureLevel == 0);
            if (chunk->FlagTest(CHUNK_FLAG_NEAR)) {
                EXPECT_EQ(list.indices, nullptr);
                ++near;
                continue;
            }
            EXPECT_NE(list.indices, nullptr);
            EXPECT_EQ(list.count % 3, 0u);
            uint32_t largest = 0;
            for (uint32_t i = 0; i < list.count; ++i) {
                EXPECT_LT(list.indices[i], TRN_VERT_COUNT);
                largest = std::max<uint32_t>(largest, list.indices[i]);
            }
            EXPECT_EQ(list.vertexCount, largest + 1);
            coarse += list.vertexCount < TRN_VERT_COUNT ? 1 : 0;
            // Only sides with a neighbour hold splits.
            const bool outer[DIRECTIONS] = {cx == 0, cx == chunks.x - 1, cy == 0, cy == chunks.y - 1};
            for (uint32_t d = 0; d < DIRECTIONS; ++d)
                EXPECT_TRUE(!outer[d] || chunk->edgeSplits[d].m_count == 0) << cx << ", " << cy << " side " << d;
        }
    }
    // Coarse chunks name only the low vertex numbers they use.
    EXPECT_GT(coarse, 0u);
    EXPECT_GT(near, 0u);
    // Moving away drops near mode again.
    TrnLodWorldUpdate(&world, {1e5f, 1e5f, -3000});
    EXPECT_FALSE(TrnChunkTableGet(&world.table, {0, 0})->FlagTest(CHUNK_FLAG_NEAR));
    EXPECT_NE(TrnChunkTableGet(&world.table, {0, 0})->m_indexBuffer.indices, nullptr);
    ExpectCrackFree(world, "far");
    TrnLodWorldDestroy(&world);
}

TEST_F(TrnLodTest, SplitsForAChunkNotBuiltYetWaitUntilItLinks) {
    const TrnCoord chunks = {2, 1};
    TrnLodWorld world;
    TrnLodWorldCreate(&world, chunks, LodHeights(chunks, 21, 3.0f));
    world.active = {0, 0, 1, 1};
    // Beyond the shared side, far enough for the west chunk not to be drawn
    // at full detail.
    TrnSetLodFactor(0.5f);
    const CVector3 camera = {CHUNK_WORLD_SIZE + 900, 1500, -300};
    TrnLodWorldUpdate(&world, camera);
    const ITerrain::Chunk* west = TrnChunkTableGet(&world.table, {0, 0});
    EXPECT_EQ(west->neighbours[DIR_EAST], nullptr);
    EXPECT_GT(west->edgeSplits[DIR_EAST].m_count, 0u);
    EXPECT_EQ(west->edgeSplits[DIR_WEST].m_count, 0u);   // the first column has no west neighbour
    EXPECT_EQ(world.stitched, 0u);

    world.active = {0, 0, 2, 1};
    TrnLodWorldUpdate(&world, camera);
    const ITerrain::Chunk* east = TrnChunkTableGet(&world.table, {1, 0});
    EXPECT_EQ(east->neighbours[DIR_WEST], west);
    EXPECT_EQ(west->neighbours[DIR_EAST], east);
    EXPECT_GT(world.stitched, 0u);
    ExpectCrackFree(world, "after linking");
    TrnLodWorldDestroy(&world);
}

TEST_F(TrnLodTest, ChunksLeavingAndEnteringTheWindow) {
    // A window of 2 x 2 chunks moving over 4 x 3: chunks leave (released to
    // the reuse list) and enter (reused records) while their neighbours keep
    // splits made for the old ones.
    const TrnCoord chunks = {4, 3};
    TrnLodWorld world;
    TrnLodWorldCreate(&world, chunks, LodHeights(chunks, 31, 2.0f));
    const TrnRect windows[] = {{0, 0, 2, 2}, {1, 0, 3, 2}, {1, 1, 3, 3}, {2, 1, 4, 3}, {1, 0, 3, 2}, {0, 0, 2, 2}};
    uint32_t step = 0;
    for (const TrnRect& window : windows) {
        world.active = window;
        const CVector3 camera = {(float(window.x0) + 1.0f) * CHUNK_WORLD_SIZE + 700.0f,
                                 (float(chunks.y - window.y0) - 1.0f) * CHUNK_WORLD_SIZE - 400.0f, -900.0f};
        TrnSetLodFactor(step % 2 ? 0.5f : 2.0f);
        TrnLodWorldUpdate(&world, camera);
        const std::string what = "window " + std::to_string(step++);
        ExpectCrackFree(world, what.c_str());
        uint32_t built = 0;
        for (uint32_t cy = 0; cy < chunks.y; ++cy)
            for (uint32_t cx = 0; cx < chunks.x; ++cx)
                built += TrnChunkTableGet(&world.table, {cx, cy}) ? 1 : 0;
        EXPECT_EQ(built, 4u) << what;
    }
    // Records are reused: never more than the window plus what left it once.
    uint32_t reused = 0;
    for (ITerrain::Chunk* c = world.table.m_reuse.Head(); c; c = world.table.m_reuse.Next(c))
        ++reused;
    EXPECT_LE(reused, 4u);
    TrnLodWorldDestroy(&world);
}

}  // namespace
