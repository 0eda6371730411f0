// The update manager under a moving camera, on the real front end over the
// recording back end: the budget of every run, the window, the sequences
// and whole installs; and the preferences applied to a live terrain.
#include "engine/map/terrain/trnterrain.h"

#include "engine/gr/img/imgreg.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnpref.h"
#include "engine/map/terrain/trnwrite_testing.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

class TrnUpdateTest : public testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();
        GrRegisterAll();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
    }
    void TearDown() override {
        if (m_terrain)
            TrnDestroy(m_terrain);
        TrnLodReset();
        TrnResetPrefs();
        TrnSetRangeFactor(1);
        GrDeviceFlush(m_gr);
        HandleClose(m_gr);
    }
    // A generated world of chunks x chunks from its Bloated payload.
    void MakeWorld(uint32_t chunks) {
        const std::vector<uint8_t> bloated = TrnWriteBloated(TrnWriteWorld({chunks, chunks}, 9));
        const float half = 1536.0f * float(chunks);
        MsProgress progress;
        m_terrain = TrnDataImport({-half, -half, half, half}, 0, uint32_t(bloated.size()), bloated.data(), u"",
                                  &progress, true);
        ASSERT_TRUE(m_terrain);
    }
    // A frame: the camera update and its run, then the checks every frame
    // must pass.
    void Frame(const CVector3& eye) {
        TrnUpdate(m_terrain, eye, {eye.x + 1000, eye.y, 0}, true);
        const ITerrain::UpdateMgr& u = m_terrain->update;
        EXPECT_LE(u.lastRunUnits, u.lastRunBudget);
        ITerrain::ChunkCursor cursor;
        TrnChunkCursorInit(&cursor, &m_terrain->chunks, {0, 0, m_terrain->chunkDims.x, m_terrain->chunkDims.y});
        while (ITerrain::Chunk* chunk = TrnChunkCursorNext(&cursor)) {
            const TrnRect& w = u.window;
            EXPECT_TRUE(chunk->coord.x >= w.x0 && chunk->coord.x < w.x1 && chunk->coord.y >= w.y0 &&
                        chunk->coord.y < w.y1)
                << "a chunk outside the window stays";
            // Results wait on the install list and reach the model together.
            if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                EXPECT_FALSE(chunk->stagedGeoset);
                EXPECT_FALSE(chunk->stagedMaterial);
                EXPECT_FALSE(chunk->m_indexBuffer.indices);
            }
        }
    }
    // Frames at eye until every chunk of the window is built with nothing
    // queued; the frames it took.
    uint32_t Settle(const CVector3& eye, uint32_t limit) {
        for (uint32_t frame = 1; frame <= limit; ++frame) {
            Frame(eye);
            if (!m_terrain->tasks.count && !m_terrain->update.installList.Count() && AllBuilt())
                return frame;
        }
        return limit + 1;
    }
    bool AllBuilt() const {
        const TrnRect& w = m_terrain->update.window;
        for (uint32_t y = w.y0; y < w.y1; ++y)
            for (uint32_t x = w.x0; x < w.x1; ++x) {
                const ITerrain::Chunk* chunk = TrnChunkTableGet(&m_terrain->chunks, {x, y});
                if (!chunk || !chunk->FlagTest(CHUNK_FLAG_BUILT) || !chunk->model)
                    return false;
            }
        return true;
    }
    HGrDevice m_gr = nullptr;
    ITerrain::Terrain* m_terrain = nullptr;
};

TEST_F(TrnUpdateTest, TheDefaultBudgetAndTheBoostOfAJump) {
    MakeWorld(4);
    ITerrain::UpdateMgr& u = m_terrain->update;
    EXPECT_EQ(u.range, 8u);
    // The first placement is a jump from the starting camera: a run of
    // 5000 x 1000 units builds the window at once.
    Frame({0, 0, -3000});
    EXPECT_EQ(u.lastRunBudget, 5000000u);
    EXPECT_EQ(u.boost, 3u) << "the run's decay";
    EXPECT_EQ(u.window.x1 - u.window.x0, 4u);
    EXPECT_TRUE(AllBuilt());
    // Small moves inside the half-chunk cell queue nothing.
    const uint32_t sequence = u.sequence;
    Frame({100, -50, -3000});
    EXPECT_EQ(u.sequence, sequence);
    EXPECT_EQ(m_terrain->tasks.count, 0u);
    // The next cell opens a sequence and re-evaluates; with the default
    // budget a run spends at most 3000 units, 3 light steps.
    Frame({1600, -50, -3000});
    EXPECT_LE(u.lastRunUnits, 10000u);
    for (uint32_t i = 0; i < 3; ++i)
        TrnRefreshWindow(m_terrain, TRN_QUEUE_LIGHT);
    u.boost = 3;
    TrnRun(m_terrain, 0);
    EXPECT_EQ(u.lastRunBudget, 3000u);
    EXPECT_LE(u.lastRunUnits, 3000u);
    TrnSetBudget(m_terrain, 2);
    TrnRun(m_terrain, 0);
    EXPECT_EQ(u.lastRunBudget, 5000000000ull) << "1000 x 5000000 needs 64 bits";
    EXPECT_ASSERT(TrnSetBudget(m_terrain, 3), "budget < MAP_TERRAIN_BUDGETS");
    // Disabled updates stop every run.
    TrnEnableUpdates(m_terrain, false);
    TrnRefreshWindow(m_terrain, TRN_QUEUE_LIGHT);
    TrnRun(m_terrain, 0);
    EXPECT_EQ(u.lastRunUnits, 0u);
    EXPECT_GT(m_terrain->tasks.count, 0u);
    TrnEnableUpdates(m_terrain, true);
    TrnFlush(m_terrain);
}

TEST_F(TrnUpdateTest, AFlyingCameraGetsItsWindowBuiltWithinBoundedFrames) {
    MakeWorld(12);
    TrnSetBudget(m_terrain, 0);
    const float half = 1536.0f * 12;
    // Settle at the start, then fly across the map in steps of a chunk and
    // a half, waiting at each stop for the window to be built.
    ASSERT_LE(Settle({-half + 100, half - 100, -2500}, 5), 5u);
    uint32_t worst = 0;
    for (uint32_t step = 1; step <= 10; ++step) {
        const CVector3 eye = {-half + 100 + 3000.0f * float(step), half - 100 - 2500.0f * float(step), -2500};
        const uint32_t frames = Settle(eye, 50);
        worst = std::max(worst, frames);
        const ITerrain::UpdateMgr& u = m_terrain->update;
        const int32_t cx = int32_t((eye.x + half) / 3072), cy = int32_t((half - eye.y) / 3072);
        EXPECT_EQ(u.cameraChunk[0], cx);
        EXPECT_EQ(u.cameraChunk[1], cy);
        EXPECT_EQ(u.window.x0, uint32_t(std::max(0, cx - 8)));
        EXPECT_EQ(u.window.x1, uint32_t(std::min(12, cx + 9)));
    }
    EXPECT_LE(worst, 50u) << "every chunk of the window built after a move";
    // The models are those of the built chunks.
    TArray<HGrModel> models;
    TrnGetModels(m_terrain, nullptr, &models);
    const TrnRect& w = m_terrain->update.window;
    EXPECT_EQ(models.Count(), (w.x1 - w.x0) * (w.y1 - w.y0));
    // The visibility window drops what is not visible.
    uint32_t rows[TRN_VIS_ROWS] = {};
    rows[TRN_WINDOW_RADIUS_MAX] = 1u << TRN_WINDOW_RADIUS_MAX;
    models.SetCount(0);
    TrnGetModels(m_terrain, rows, &models);
    EXPECT_EQ(models.Count(), 1u);
    TrnToggleChunkOutline(m_terrain);
    models.SetCount(0);
    TrnGetModels(m_terrain, rows, &models);
    EXPECT_EQ(models.Count(), 2u) << "the chunk and its outline";
}

TEST_F(TrnUpdateTest, TheRangeFactorWidensTheWindowOnBothSides) {
    MakeWorld(12);
    const CVector3 eye = {0, 0, -3000};
    Settle(eye, 5);
    const TrnRect before = m_terrain->update.window;
    EXPECT_EQ(before.x1 - before.x0, 12u);
    m_terrain->update.range = 3;
    TrnSetRangeFactor(1);
    // A window that shrinks on both sides drops both strips...
    Settle({3100, 0, -3000}, 5);
    TrnRect w = m_terrain->update.window;
    EXPECT_EQ(w.x1 - w.x0, 7u);
    Settle({6200, 0, -3000}, 5);
    Settle({3100, 0, -3000}, 5);
    // ...and one that grows on both sides queues both.
    TrnSetRangeFactor(2);
    Settle({0, 0, -3000}, 20);
    w = m_terrain->update.window;
    EXPECT_EQ(w.x1 - w.x0, 12u);
    EXPECT_TRUE(AllBuilt());
    TrnSetRangeFactor(9);
    EXPECT_EQ(TrnGetRangeFactor(), 9u);
    m_terrain->update.range = 8;
    Settle({3100, 3100, -3000}, 20);
    EXPECT_LE(m_terrain->update.window.x1 - m_terrain->update.window.x0, 25u) << "at most 12 chunks each way";
}

TEST_F(TrnUpdateTest, ACameraWestAndNorthOfTheMapSeesOnlyChunksOfTheGrid) {
    MakeWorld(4);
    Settle({-6144 - 40000, 6144 + 40000, -3000}, 5);
    EXPECT_EQ(m_terrain->update.window.x1, 0u);
    EXPECT_TRUE(m_terrain->update.cameraChunk[0] < 0);
    Settle({-6144 - 100, 6144 + 100, -3000}, 5);
    const TrnRect& w = m_terrain->update.window;
    EXPECT_EQ(w.x0, 0u);
    EXPECT_EQ(w.x1, 4u);
    EXPECT_TRUE(AllBuilt());
}

TEST_F(TrnUpdateTest, PreferencesReachALiveTerrain) {
    MakeWorld(4);
    Settle({0, 0, -800}, 5);
    const uint32_t quality = m_terrain->texMgr.textureQuality;
    // The same quality queues nothing.
    const uint32_t sequence = m_terrain->update.sequence;
    TrnApplyPrefs(m_terrain);
    EXPECT_EQ(m_terrain->update.sequence, sequence);
    EXPECT_EQ(m_terrain->tasks.count, 0u);
    // A new one rebuilds the window (flushing once) and the near chunks go.
    TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
    TrnApplyPrefs(m_terrain);
    EXPECT_EQ(m_terrain->texMgr.textureQuality, 1u);
    EXPECT_NE(quality, 1u);
    Settle({0, 0, -800}, 20);
    EXPECT_TRUE(AllBuilt());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_FALSE(TrnChunkTableGet(&m_terrain->chunks, {x, y})->FlagTest(CHUNK_FLAG_NEAR));
    TrnSetPref(TRN_PREF_TEX_QUALITY, 3);
    TrnApplyPrefs(m_terrain);
    Settle({0, 0, -800}, 20);
    uint32_t near = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            near += TrnChunkTableGet(&m_terrain->chunks, {x, y})->FlagTest(CHUNK_FLAG_MODEL_NEAR);
    EXPECT_GT(near, 0u) << "the chunks under the camera draw in near mode";
}

}  // namespace
