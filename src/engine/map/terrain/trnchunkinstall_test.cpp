// Installing a chunk's staged geoset, material and index list into its
// model, and the chunk outline, on the real front end over the recording
// back end.
#include "engine/map/terrain/trnchunk.h"

#include "engine/gr/img/imgreg.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/models/grmodel.h"
#include "engine/map/terrain/trnlod_testing.h"
#include "engine/map/terrain/trnupdategeo.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

class TrnChunkInstallTest : public testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();   // the solid materials' textures are blitted
        GrRegisterAll();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        m_geosets = IGrGeosetLiveCount();
        m_models = IGrModelLiveCount();
        std::vector<float> heights(size_t(4 * 32 + 1) * (4 * 32 + 1));
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = float((i * 7919) % 613);
        TrnLodWorldCreate(&m_world, {4, 4}, heights);
        TrnLodWorldUpdate(&m_world, {5000, 9000, -3000});
    }
    void TearDown() override {
        TrnLodWorldDestroy(&m_world);
        TrnLodReset();
        EXPECT_EQ(IGrGeosetLiveCount(), m_geosets);
        EXPECT_EQ(IGrModelLiveCount(), m_models);
        GrDeviceFlush(m_gr);
        HandleClose(m_gr);
    }
    // The chunk's shared vertices as positions, with a first index list.
    void StageGeoset(ITerrain::Chunk* chunk) {
        std::vector<ITerrain::SharedVertex> shared(TRN_VERT_COUNT);
        TrnUpdateSharedVertices(&m_world.mapMgr, m_world.mapRect, chunk->coord, shared.data());
        std::vector<GrVector3> positions;
        for (const ITerrain::SharedVertex& v : shared)
            positions.push_back({v.x, v.y, v.z});
        const uint16_t indices[3] = {1, 0, 2};
        HGrGeoset geoset =
            GrGeosetCreate(TRN_VERT_COUNT, GR_FVF_POSITION, positions.data(), 3, indices, 0);
        TrnChunkStageGeoset(chunk, geoset);
        HandleClose(geoset);   // the chunk keeps its own handle
    }
    void StageMaterial(ITerrain::Chunk* chunk) {
        const uint32_t argb = 0xFF406020;
        HGrMaterial material = GrMaterialCreateSolidPlain(&argb);
        TrnChunkStageMaterial(chunk, material);
        HandleClose(material);
    }
    uint32_t InstalledIndices(const ITerrain::Chunk* chunk) {
        return IGrGeosetGetIndexCount(IGrGeosetFromHandle(chunk->installedGeoset));
    }

    HGrDevice m_gr = nullptr;
    uint32_t m_geosets = 0, m_models = 0;
    TrnLodWorld m_world;
};

TEST_F(TrnChunkInstallTest, ModelGeosetMaterialAndIndexList) {
    ITerrain::Chunk* chunk = TrnChunkTableGet(&m_world.table, {1, 2});
    ASSERT_NE(chunk->m_indexBuffer.indices, nullptr);
    const uint32_t indexCount = chunk->m_indexBuffer.count;

    // A geoset alone waits for its material.
    StageGeoset(chunk);
    chunk->FlagSet(CHUNK_FLAG_AWAITING_INSTALL);
    TrnChunkInstall(chunk, m_world.chunkDims, false);
    EXPECT_EQ(chunk->model, nullptr);
    EXPECT_NE(chunk->stagedGeoset, nullptr);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL));

    StageMaterial(chunk);
    TrnChunkInstall(chunk, m_world.chunkDims, true);
    ASSERT_NE(chunk->model, nullptr);
    EXPECT_EQ(chunk->stagedGeoset, nullptr);
    EXPECT_EQ(chunk->stagedMaterial, nullptr);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR));
    EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);   // handed to the geoset
    EXPECT_EQ(InstalledIndices(chunk), indexCount);
    EXPECT_EQ(chunk->triangleCount, indexCount / 3);
    // The overlay texture: chunk (1, 2) of 4 x 4 reads from (1/4, 2/4) on,
    // a quarter of the texture across.
    uint32_t count = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetTexTransformArray(chunk->model, &count, &matrices);
    ASSERT_GE(count, 1u);
    EXPECT_FLOAT_EQ(matrices[0].m[0][0], 0.25f);
    EXPECT_FLOAT_EQ(matrices[0].m[0][3], 0.25f - 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(matrices[0].m[1][3], 0.5f - 1.0f / 256.0f);

    // A geoset of the same kind goes into the model as it is.
    const HGrModel model = chunk->model;
    StageGeoset(chunk);
    TrnChunkInstall(chunk, m_world.chunkDims, false);
    EXPECT_EQ(chunk->model, model);
    EXPECT_EQ(chunk->stagedGeoset, nullptr);
    EXPECT_EQ(IGrModelGetSubmodelGeometry(chunk->model, 0), IGrGeosetFromHandle(chunk->installedGeoset));

    // Near mode: the near geoset waits for the near material, then a new
    // model of that kind is made; index lists are dropped.
    TrnChunkUpdateDistance(chunk, {3072 + 100, 9000 - 6144 - 100, -300}, 2);
    ASSERT_TRUE(chunk->FlagTest(CHUNK_FLAG_NEAR));
    StageGeoset(chunk);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_NEAR_GEOSET));
    TrnChunkInstall(chunk, m_world.chunkDims, false);
    EXPECT_EQ(chunk->model, model);
    EXPECT_NE(chunk->stagedGeoset, nullptr);
    StageMaterial(chunk);
    TrnChunkFreeIndices(chunk);
    chunk->m_indexBuffer.indices = static_cast<uint16_t*>(MEM_ALLOC(6));
    chunk->m_indexBuffer.count = 3;
    TrnChunkInstall(chunk, m_world.chunkDims, false);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR));
    EXPECT_EQ(chunk->stagedGeoset, nullptr);
    EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);
    EXPECT_EQ(InstalledIndices(chunk), 3u);   // the near geoset's own
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_NEAR_PENDING));
}

TEST_F(TrnChunkInstallTest, OutlineRidges) {
    const struct {
        TrnCoord chunk;
        uint32_t submodels;
    } cases[] = {{{0, 0}, 1}, {{1, 1}, 3}, {{1, 0}, 1}, {{2, 1}, 3}, {{1, 3}, 1}, {{0, 2}, 1}, {{1, 2}, 3}, {{3, 2}, 1}};
    for (const auto& c : cases) {
        ITerrain::Chunk* chunk = TrnChunkTableGet(&m_world.table, c.chunk);
        const uint32_t before = IGrGeosetLiveCount();
        TrnChunkUpdateOutline(chunk, &m_world.mapMgr, m_world.chunkDims, true);
        ASSERT_NE(chunk->outline, nullptr);
        // A geoset per submodel, which the model holds.
        EXPECT_EQ(IGrGeosetLiveCount() - before, c.submodels) << c.chunk.x << ", " << c.chunk.y;
        EXPECT_NE(IGrModelGetSubmodelGeometry(chunk->outline, c.submodels - 1), nullptr);
        const HGrModel outline = chunk->outline;
        TrnChunkUpdateOutline(chunk, &m_world.mapMgr, m_world.chunkDims, true);
        EXPECT_EQ(chunk->outline, outline);   // built once
    }
    ITerrain::Chunk* chunk = TrnChunkTableGet(&m_world.table, {0, 0});
    TrnChunkUpdateOutline(chunk, &m_world.mapMgr, m_world.chunkDims, false);
    EXPECT_EQ(chunk->outline, nullptr);
}

}  // namespace
